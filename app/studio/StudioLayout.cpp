// The studio window's controls and menus, built once with the window.
#include "StudioWindow.h"

#include "ColourLegend.h"
#include "CurveChart.h"
#include "DoneCommand.h"
#include "FloatErrors.h"
#include "NumberField.h"
#include "ParameterRow.h"
#include "PictureColours.h"
#include "PictureView.h"
#include "PresetGallery.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <stdexcept>

// The largest side offered: well beyond 2001, within what a picture file can hold.
constexpr int MostSide = 4001;

// Works in three passes: the fields are made and given their first values, then laid out in
// splitters, and only then connected to their slots. A field added here should keep to that order,
// for the reason given at the connections.
void TStudioWindow::BuildControls() {
    auto* controls = new QWidget;
    auto* form = new QFormLayout(controls);

    // Adds a labelled row. The ampersand marks the Alt letter, which reaches the field because the
    // label is made its buddy; the accessible name goes without it, so "Ro&ws" is announced as
    // "Rows". The label is copied first, since remove() changes the string it is called on.
    const auto addRow = [form](const QString& label, QWidget* field, const QString& name) {
        field->setObjectName(name);
        field->setAccessibleName(QString(label).remove('&'));
        auto* text = new QLabel(label);
        text->setBuddy(field);
        form->addRow(text, field);
    };

    // An item's index is the model's index in ShownModels(). GalleryPresets() counts models in the
    // same order and ShowGallery() sets this box from that count, so sorting or filtering the
    // items here would make the gallery choose the wrong model.
    modelBox_ = new QComboBox;
    for (const TModelDescription* model : ShownModels())
        modelBox_->addItem(QString::fromStdString(model->Title));
    addRow(QStringLiteral("&Model"), modelBox_, QStringLiteral("ModelBox"));
    latticeBox_ = new QComboBox;
    latticeBox_->addItems({"square (8 neighbours)", "hex (6 neighbours)"});
    addRow(QStringLiteral("&Lattice"), latticeBox_, QStringLiteral("LatticeBox"));
    colsBox_ = new QSpinBox;
    colsBox_->setRange(1, MostSide);
    colsBox_->setValue(101);
    addRow(QStringLiteral("&Columns"), colsBox_, QStringLiteral("ColsBox"));
    rowsBox_ = new QSpinBox;
    rowsBox_->setRange(1, MostSide);
    rowsBox_->setValue(101);
    addRow(QStringLiteral("Ro&ws"), rowsBox_, QStringLiteral("RowsBox"));
    // Typed digits are a size only once the typing ends: 101 is not 1, then 10, then 101.
    for (QSpinBox* box : {colsBox_, rowsBox_})
        box->setKeyboardTracking(false);
    colsBox_->setToolTip(QStringLiteral("Cells across; taken on Return or when the focus leaves"));
    rowsBox_->setToolTip(QStringLiteral("Cells down; taken on Return or when the focus leaves"));
    hexNote_ = new QLabel(QStringLiteral(
        "A hex lattice takes an even number of rows: its odd rows sit half a cell to the right, "
        "and the last row must fit the first when the lattice closes into a torus."));
    hexNote_->setObjectName(QStringLiteral("HexNote"));
    hexNote_->setWordWrap(true);
    // Added without a label, so the note spans both columns of the form.
    form->addRow(hexNote_);
    sizeLabel_ = new QLabel;
    sizeLabel_->setObjectName(QStringLiteral("SizeLabel"));
    sizeLabel_->setWordWrap(true);
    form->addRow(QStringLiteral("Size"), sizeLabel_);
    controlsForm_ = form;
    precisionBox_ = new QComboBox;
    precisionBox_->addItems({"extended (80-bit)", "double (binary64)"});
    addRow(QStringLiteral("Pr&ecision"), precisionBox_, QStringLiteral("PrecisionBox"));
    // Left empty here. ShowGallery() looks for preset p at item p + 1, so whatever fills the box
    // must put one other entry ahead of the presets.
    presetBox_ = new QComboBox;
    addRow(QStringLiteral("Pre&set"), presetBox_, QStringLiteral("PresetBox"));
    auto* galleryButton = new QPushButton(QStringLiteral("Preset &gallery..."));
    galleryButton->setObjectName(QStringLiteral("GalleryButton"));
    galleryButton->setToolTip(QStringLiteral(
        "Every model's presets with a picture of each; grows the one chosen (Ctrl+G)"));
    connect(galleryButton, &QPushButton::clicked, this, &TStudioWindow::ShowGallery);
    form->addRow(galleryButton);

    // The parameters get a form of their own inside one row of the outer form, so their rows can
    // be replaced without disturbing the rows around them. The margins are zero to keep the inner
    // form from being indented.
    parameterBox_ = new QWidget;
    parameterForm_ = new QFormLayout(parameterBox_);
    parameterForm_->setContentsMargins(0, 0, 0, 0);
    form->addRow(parameterBox_);
    pendingLabel_ = new QLabel;
    pendingLabel_->setObjectName(QStringLiteral("PendingLabel"));
    pendingLabel_->setWordWrap(true);
    form->addRow(pendingLabel_);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    playButton_ = new QPushButton(QStringLiteral("&Play"));
    stepButton_ = new QPushButton(QStringLiteral("S&tep"));
    resetButton_ = new QPushButton(QStringLiteral("&Reset"));
    // The accessible name is taken from the button's text as it is at this point, less the
    // ampersand: "S&tep" becomes "Step".
    for (auto [button, name] :
         {std::pair{playButton_, "PlayButton"}, std::pair{stepButton_, "StepButton"},
          std::pair{resetButton_, "ResetButton"}}) {
        button->setObjectName(QString::fromLatin1(name));
        button->setAccessibleName(button->text().remove('&'));
        buttonRow->addWidget(button);
    }
    playButton_->setToolTip(QStringLiteral("Play or pause (Space)"));
    stepButton_->setToolTip(QStringLiteral("One step (Right)"));
    resetButton_->setToolTip(QStringLiteral("A new run with the fields' values (R)"));
    form->addRow(buttons);

    auto* runTo = new QWidget;
    auto* runToRow = new QHBoxLayout(runTo);
    runToRow->setContentsMargins(0, 0, 0, 0);
    runToBox_ = new QSpinBox;
    // The upper bound of a hundred million still fits the int that a spin box holds.
    runToBox_->setRange(0, 100000000);
    runToBox_->setValue(500);
    runToBox_->setKeyboardTracking(false);
    runToBox_->setObjectName(QStringLiteral("RunToBox"));
    runToBox_->setAccessibleName(QStringLiteral("Step to run to"));
    runToButton_ = new QPushButton(QStringLiteral("Run t&o"));
    runToButton_->setObjectName(QStringLiteral("RunToButton"));
    runToButton_->setAccessibleName(QStringLiteral("Run to step"));
    runToButton_->setToolTip(
        QStringLiteral("Grow to this step as fast as it goes and pause there; a step behind the "
                       "run grows it again from its reset"));
    runToRow->addWidget(runToBox_);
    runToRow->addWidget(runToButton_);
    form->addRow(runTo);

    speedBox_ = new QSpinBox;
    speedBox_->setRange(0, 10000);
    // The special text stands in for the lowest value of the range, so it shows at 0 only as long
    // as the range starts there. Other values show with the suffix, as in "30 steps/s".
    speedBox_->setSpecialValueText(QStringLiteral("as fast as it goes"));
    speedBox_->setSuffix(QStringLiteral(" steps/s"));
    speedBox_->setKeyboardTracking(false);
    speedBox_->setToolTip(QStringLiteral("Steps (ticks of the model) grown per second while "
                                         "playing; 0 grows as fast as the machine goes"));
    speedBox_->setValue(30);
    addRow(QStringLiteral("Spee&d"), speedBox_, QStringLiteral("SpeedBox"));
    // Items follow the order of AllColourMaps, so an index in this box is a position in that list.
    coloursBox_ = new QComboBox;
    for (const TColourMap map : AllColourMaps)
        coloursBox_->addItem(QString::fromLatin1(ColourMapName(map)));
    coloursBox_->setToolTip(
        QStringLiteral("grey: the model's levels; ice: the same through a cold palette; vapour: "
                       "the same through a ramp of hues; rings: each cell of the crystal by the "
                       "tick it joined it (the hue turns every 255 ticks, a dark ring every 16)"));
    addRow(QStringLiteral("Colo&urs"), coloursBox_, QStringLiteral("ColoursBox"));

    stepLabel_ = new QLabel;
    countLabel_ = new QLabel;
    rateLabel_ = new QLabel;
    stateLabel_ = new QLabel;
    stateLabel_->setWordWrap(true);
    // Each title serves twice, as the row's visible label and as the accessible name of the value
    // beside it. The values can be selected with the mouse, for copying.
    for (auto [label, name, title] : {std::tuple{stepLabel_, "StepLabel", "Step"},
                                      std::tuple{countLabel_, "CountLabel", "Frozen"},
                                      std::tuple{rateLabel_, "RateLabel", "Cell-ticks/s"},
                                      std::tuple{stateLabel_, "StateLabel", "State"}}) {
        label->setObjectName(QString::fromLatin1(name));
        label->setAccessibleName(QString::fromLatin1(title));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromLatin1(title), label);
    }

    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of the controls. The form's layout must already be set on
    // them at this point, and the resizable flag lets the form follow the width of the area
    // instead of staying at its size hint.
    scroll->setWidget(controls);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(340);

    picture_ = new TPictureView;
    picture_->setObjectName(QStringLiteral("PictureView"));
    picture_->setAccessibleName(QStringLiteral("Crystal picture"));
    chart_ = new TCurveChart;
    chart_->setObjectName(QStringLiteral("CurveChart"));
    chart_->setAccessibleName(QStringLiteral("Frozen cells against the step"));
    legend_ = new TColourLegend;
    legend_->setObjectName(QStringLiteral("ColourLegend"));
    legend_->setAccessibleName(QStringLiteral("What the colours show"));
    auto* pictureAndLegend = new QWidget;
    auto* pictureColumn = new QVBoxLayout(pictureAndLegend);
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->setSpacing(0);
    // The picture has the stretch and the legend has none, so extra height goes to the picture and
    // the legend stays at the height it asks for.
    pictureColumn->addWidget(picture_, 1);
    pictureColumn->addWidget(legend_);
    auto* right = new QSplitter(Qt::Vertical);
    // The flat picture and its legend go in as one widget, and what comes back takes the upper
    // place in the splitter, above the chart.
    right->addWidget(BuildPictureStack(pictureAndLegend));
    right->addWidget(chart_);
    // Extra height is shared three to one between the picture and the chart. In the outer splitter
    // only the right side has a stretch factor, so the controls keep their width when the window
    // grows.
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(scroll);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    // The window takes ownership of the splitter and, through it, of all the widgets placed in it
    // above.
    setCentralWidget(split);
    resize(1100, 760);

    // Connected last on purpose of order: filling an empty combo box moves its index from -1 to 0
    // and setValue(101) changes a spin box, and both send signals. Connected earlier, the slots
    // would run while some of the widgets they may use were not yet made.
    connect(modelBox_, &QComboBox::currentIndexChanged, this, &TStudioWindow::ModelChosen);
    connect(latticeBox_, &QComboBox::currentIndexChanged, this, &TStudioWindow::LatticeChosen);
    connect(colsBox_, &QSpinBox::valueChanged, this, &TStudioWindow::ResetRun);
    connect(rowsBox_, &QSpinBox::valueChanged, this, &TStudioWindow::ResetRun);
    connect(precisionBox_, &QComboBox::currentIndexChanged, this, &TStudioWindow::ResetRun);
    // activated comes only from a choice by the user, unlike currentIndexChanged, which also
    // answers changes made by code. Code that sets this box must therefore call PresetChosen()
    // itself, as ShowGallery() does.
    connect(presetBox_, &QComboBox::activated, this, &TStudioWindow::PresetChosen);
    connect(playButton_, &QPushButton::clicked, this, &TStudioWindow::PlayPause);
    connect(stepButton_, &QPushButton::clicked, this, &TStudioWindow::StepOnce);
    connect(resetButton_, &QPushButton::clicked, this, &TStudioWindow::ResetAsked);
    connect(runToButton_, &QPushButton::clicked, this, &TStudioWindow::RunToStep);
    connect(speedBox_, &QSpinBox::valueChanged, this, &TStudioWindow::SpeedChosen);
    connect(coloursBox_, &QComboBox::currentIndexChanged, this, &TStudioWindow::ApplyColours);
    // A second slot on the same signal. Slots run in the order they were connected, so the size is
    // shown after LatticeChosen() has dealt with the new lattice.
    connect(latticeBox_, &QComboBox::currentIndexChanged, this, &TStudioWindow::ShowSize);
    // The box got its 30 before it was connected, so no signal carried that value; this call
    // passes it on.
    SpeedChosen(speedBox_->value());
}

void TStudioWindow::BuildMenus() {
    // Makes one menu entry. The slot may be a member function or a lambda, and an empty key list
    // gives an entry without a shortcut, which ShowShortcuts() then leaves out. Entries stand in
    // the menu in the order of the calls, so the helpers called between them add theirs at that
    // place.
    const auto add = [this](QMenu* menu, const QString& text, const QList<QKeySequence>& keys,
                            auto slot, const QString& name) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setShortcuts(keys);
        // Window-wide, so the keys work wherever the focus is, but in a field that types them.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        // Shared with the window itself, so the shortcut still works when the menu bar is hidden.
        addAction(action);
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("&Save picture..."), {QKeySequence::Save},
        &TStudioWindow::SavePictureAsked, QStringLiteral("SavePictureAction"));
    add(file, QStringLiteral("Save picture at a scal&e..."), {},
        &TStudioWindow::SaveScaledPictureAsked, QStringLiteral("SaveScaledPictureAction"));
    add(file, QStringLiteral("Save c&urve CSV..."), {}, &TStudioWindow::SaveCurveAsked,
        QStringLiteral("SaveCurveAction"));
    AddSolidActions(file);
    movieAction_ = add(file, QStringLiteral("Record mo&vie..."), {},
                       &TStudioWindow::RecordMovieAsked, QStringLiteral("RecordMovieAction"));
    add(file, QStringLiteral("Movie from the st&art..."), {}, &TStudioWindow::MovieFromStartAsked,
        QStringLiteral("MovieFromStartAction"));
    add(file, QStringLiteral("&Copy picture"), {QKeySequence::Copy}, &TStudioWindow::CopyPicture,
        QStringLiteral("CopyPictureAction"));
    add(file, QStringLiteral("Copy as co&mmand"), {QKeySequence(QStringLiteral("Ctrl+Shift+C"))},
        &TStudioWindow::CopyCommand, QStringLiteral("CopyCommandAction"));
    file->addSeparator();
    add(file, QStringLiteral("&Open settings..."), {QKeySequence::Open},
        &TStudioWindow::OpenSettingsAsked, QStringLiteral("OpenSettingsAction"));
    add(file, QStringLiteral("Save se&ttings..."), {}, &TStudioWindow::SaveSettingsAsked,
        QStringLiteral("SaveSettingsAction"));
    file->addSeparator();
    // close() sends the window a close event, just as its frame's close button does, so both ways
    // out pass through the same handling.
    add(file, QStringLiteral("&Quit"), {QKeySequence(QStringLiteral("Ctrl+Q"))}, &QWidget::close,
        QStringLiteral("QuitAction"));

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // The undo stack makes these two actions itself: it carries out the undo or redo and keeps
    // their text and enabled state in step with its commands. That is why they do not go through
    // add() and have no connection here.
    QAction* undo = undo_.createUndoAction(this, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("UndoAction"));
    undo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Z"))});
    QAction* redo = undo_.createRedoAction(this, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("RedoAction"));
    redo->setShortcuts(
        {QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    // Does for the ready-made actions what add() does for the others: window-wide keys, a place in
    // the menu and a place in the window.
    for (QAction* action : {undo, redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        edit->addAction(action);
        addAction(action);
    }

    QMenu* run = menuBar()->addMenu(QStringLiteral("Ru&n"));
    add(run, QStringLiteral("&Play / pause"), {QKeySequence(Qt::Key_Space)},
        &TStudioWindow::PlayPause, QStringLiteral("PlayAction"));
    add(run, QStringLiteral("&One step"), {QKeySequence(Qt::Key_Right)}, &TStudioWindow::StepOnce,
        QStringLiteral("StepAction"));
    add(run, QStringLiteral("&Reset"), {QKeySequence(Qt::Key_R)}, &TStudioWindow::ResetAsked,
        QStringLiteral("ResetAction"));
    add(run, QStringLiteral("Preset &gallery..."), {QKeySequence(QStringLiteral("Ctrl+G"))},
        &TStudioWindow::ShowGallery, QStringLiteral("GalleryAction"));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // Two keys for one entry: the platform's own zoom shortcut and the bare plus key. The lambda
    // reads picture_ when it is triggered, not when the menu is built.
    add(
        view, QStringLiteral("Zoom &in"), {QKeySequence::ZoomIn, QKeySequence(Qt::Key_Plus)},
        [this] { picture_->ZoomIn(); }, QStringLiteral("ZoomInAction"));
    add(
        view, QStringLiteral("Zoom &out"), {QKeySequence::ZoomOut, QKeySequence(Qt::Key_Minus)},
        [this] { picture_->ZoomOut(); }, QStringLiteral("ZoomOutAction"));
    add(
        view, QStringLiteral("&Fit"), {QKeySequence(QStringLiteral("Ctrl+0"))},
        [this] { picture_->Fit(); }, QStringLiteral("FitAction"));
    add(view, QStringLiteral("F&ull screen"), {QKeySequence(Qt::Key_F11)},
        &TStudioWindow::ToggleFullScreen, QStringLiteral("FullScreenAction"));
    AddSolidViewActions(view);
    view->addSeparator();
    // The lambda reads logChartAction_ through the window, because the member is assigned only
    // after add() returns. It cannot run before that, as nothing triggers the action while it is
    // being made.
    logChartAction_ = add(
        view, QStringLiteral("&Logarithmic chart"), {QKeySequence(Qt::Key_L)},
        [this] { chart_->SetLogarithmic(logChartAction_->isChecked()); },
        QStringLiteral("LogChartAction"));
    // A checkable action flips its state before it sends triggered, so isChecked() in the lambda
    // already gives the new state.
    logChartAction_->setCheckable(true);
    logChartAction_->setToolTip(QStringLiteral("The frozen cells on a logarithmic axis (L)"));
    // Comes last so that Help stands at the end of the menu bar.
    BuildHelpMenu();
}

// Lists the presets model by model, each with a complete setup for growing its thumbnail. The two
// indexes stored with a preset count from 0 and come back through the gallery's Chosen signal, so
// they must match the order of ShownModels() and of the model's own presets.
std::vector<TGalleryPreset> TStudioWindow::GalleryPresets() {
    std::vector<TGalleryPreset> gallery;
    for (std::size_t m = 0; m < ShownModels().size(); ++m) {
        const TModelDescription* model = ShownModels()[m];
        for (std::size_t p = 0; p < model->Presets.size(); ++p) {
            const TModelPreset& named = model->Presets[p];
            TGalleryPreset preset;
            preset.Model = static_cast<int>(m);
            preset.Preset = static_cast<int>(p);
            // The gallery shows every model's presets together; a habit grown in layers is told
            // apart from the flat one of the same name.
            preset.Title = QString::fromStdString(named.Title) +
                           (model->Dimensions == 3 ? QStringLiteral(" in 3D") : QString());
            preset.Sentence = QString::fromStdString(named.Sentence);
            preset.Source = QString::fromStdString(named.Source);
            // A reference into the preset, so the lines below fill its thumbnail in place; the
            // preset is moved into the list only once this is done.
            TCrystalSetup& setup = preset.Thumbnail;
            setup.Model = model;
            // A model tied to one lattice is drawn on that one; any other gets the square lattice.
            setup.Lattice = model->FixedLattice().value_or(TLatticeKind::Square);
            setup.Precision = model->DefaultPrecision;
            const std::int32_t side = model->Thumbnail.Side;
            setup.Cols = setup.Rows = side;
            // Kept in a variable because looping straight over the unpacked result could leave the
            // loop reading a destroyed temporary. The name comes from the model's own presets and
            // must be found, since the result is read at once. The values must stand in the order
            // of the parameters, because ParameterIndex() is used to pick one of them below.
            const std::optional<std::vector<std::string>> values = model->PresetValues(named.Name);
            for (const std::string& text : *values)
                setup.Values.push_back({text, 0});
            // A crystal of layers keeps its preset's size, which is part of its habit (a plate
            // and a sectored plate differ in it alone); each grows to its end in under a second.
            if (model->Sizing == TModelSizing::Radius && model->Dimensions == 2)
                if (const auto radius = model->ParameterIndex("radius"))
                    setup.Values[*radius].Text = std::to_string(side);
            // The thumbnail's step count belongs to the model, so all presets of one model share
            // it.
            preset.ThumbnailSteps = model->Thumbnail.Steps;
            gallery.push_back(std::move(preset));
        }
    }
    return gallery;
}

void TStudioWindow::ShowGallery() {
    // Allows one gallery at a time: an open one is brought to the front instead. It is found by
    // type and object name, so the gallery has to carry this name and be a child of the window.
    if (auto* open = findChild<TPresetGallery*>(QStringLiteral("PresetGallery"))) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* gallery = new TPresetGallery(GalleryPresets(), this);
    // Closing destroys the gallery, so the next call finds none and builds a new one, unlike the
    // help dialogs, which are only hidden.
    gallery->setAttribute(Qt::WA_DeleteOnClose);
    connect(gallery, &TPresetGallery::Chosen, this, [this](int model, int preset) {
        // The model is set first, because the preset box is then expected to hold that model's
        // presets. If the index does not change, no signal is sent and the box stays as it is.
        modelBox_->setCurrentIndex(model);
        // Preset 2 needs item 3, so a box of three items, numbered 0 to 2, ends the handler here.
        // The model stays chosen, but no preset is applied and nothing starts to play.
        if (preset + 1 >= presetBox_->count())
            return;
        presetBox_->setCurrentIndex(preset + 1);
        // Setting the index from code does not send activated, so the slot is called by hand.
        PresetChosen(preset + 1);
        // Starts the engine directly instead of through PlayPause(), so the button's text has to
        // be changed here as well.
        engine_.Play();
        playButton_->setText(QStringLiteral("&Pause"));
    });
    gallery->show();
}
