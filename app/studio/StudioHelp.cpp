// The studio's Help menu: its keys and mouse gestures, and how the model shown works.
#include "StudioWindow.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A dialog of one table and a Close button, kept by its parent and shown again when asked.
QDialog* TableDialog(QWidget* parent, const QString& name, const QString& title,
                     const QString& intro, const QStringList& headers,
                     const QList<QStringList>& rows) {
    // The object name is the key of the search, so two tables under one parent must not share it.
    // The label and the table take their names from it: ShortcutsDialog gives ShortcutsDialogIntro
    // and ShortcutsDialogTable.
    auto* dialog = parent->findChild<QDialog*>(name);
    if (!dialog) {
        dialog = new QDialog(parent);
        dialog->setObjectName(name);
        auto* layout = new QVBoxLayout(dialog);
        // Made without a parent: adding it to the layout hands it to the dialog, which is what
        // lets findChild reach it below.
        auto* text = new QLabel;
        text->setObjectName(name + QStringLiteral("Intro"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
        auto* table = new QTableWidget;
        table->setObjectName(name + QStringLiteral("Table"));
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->setWordWrap(true);
        layout->addWidget(table);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
        // The Close button has the reject role, so the box answers it with rejected. close() only
        // hides the dialog, as it is not set to delete itself, and the next call finds it at the
        // size the user left it.
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
        layout->addWidget(buttons);
        dialog->resize(620, 480);
    }
    dialog->setWindowTitle(title);
    dialog->findChild<QLabel*>(name + QStringLiteral("Intro"))->setText(intro);
    auto* table = dialog->findChild<QTableWidget*>(name + QStringLiteral("Table"));
    // clear() drops items and headers but keeps the row and column counts. The new column count
    // must precede the labels, because labels beyond the last column are ignored.
    table->clear();
    table->setColumnCount(static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(static_cast<int>(rows.size()));
    // The shorter of row and headers decides: with two headers, a row of three loses its third
    // text and a row of one leaves a cell empty.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size() && c < headers.size(); ++c)
            table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    // Columns first, since the height of a wrapped row depends on the width of its columns.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
    dialog->show();
    dialog->raise();
    return dialog;
}

} // namespace

void TStudioWindow::BuildHelpMenu() {
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* keys = help->addAction(QStringLiteral("&Keys and mouse"));
    keys->setObjectName(QStringLiteral("ShortcutsAction"));
    keys->setShortcut(QKeySequence::HelpContents);
    keys->setShortcutContext(Qt::WindowShortcut);
    // The window holds the action as well as the menu, so the key does not depend on the menu bar
    // being shown.
    addAction(keys);
    connect(keys, &QAction::triggered, this, &TStudioWindow::ShowShortcuts);
    QAction* model = help->addAction(QStringLiteral("&How the model works"));
    model->setObjectName(QStringLiteral("HowItWorksAction"));
    connect(model, &QAction::triggered, this, &TStudioWindow::ShowHowItWorks);
}

void TStudioWindow::ShowShortcuts() {
    // Every key of the menus as they are, so that the list never drifts from them.
    QList<QStringList> rows;
    // Goes one level deep, reading the menus at the moment of the call. "Ru&n" with "&Reset" gives
    // the row "R", "Run > Reset"; an action with several keys has them joined by commas, and one
    // without keys, such as a separator, gives no row.
    for (QAction* menu : menuBar()->actions()) {
        if (!menu->menu())
            continue;
        const QString menuName = menu->text().remove('&');
        for (QAction* action : menu->menu()->actions()) {
            QStringList keys;
            for (const QKeySequence& key : action->shortcuts())
                keys << key.toString(QKeySequence::NativeText);
            if (!keys.isEmpty())
                rows.push_back({keys.join(QStringLiteral(", ")),
                                menuName + QStringLiteral(" > ") + action->text().remove('&')});
        }
    }
    // These gestures and keys have no menu action to be read from, so the rows are written by hand
    // and must be changed along with the behaviour they describe.
    rows.push_back({QStringLiteral("Wheel"), QStringLiteral("Zoom around the pointer")});
    rows.push_back({QStringLiteral("Drag"), QStringLiteral("Move the picture")});
    rows.push_back({QStringLiteral("3D view: drag, right drag, wheel"),
                    QStringLiteral("Orbit, pan, zoom (a crystal of layers, or a flat one with View "
                                   "> Flat crystal in 3D)")});
    rows.push_back({QStringLiteral("3D view: arrows, Shift + arrows, + and -, Home"),
                    QStringLiteral("Orbit, pan, zoom, fit the crystal (while the view has the "
                                   "focus)")});
    rows.push_back({QStringLiteral("Return, Tab"),
                    QStringLiteral("Take a typed number (a parameter, a size, the speed)")});
    rows.push_back({QStringLiteral("Alt + underlined letter"), QStringLiteral("Go to that field")});
    TableDialog(this, QStringLiteral("ShortcutsDialog"), QStringLiteral("Keys and mouse"),
                QStringLiteral("Keys work wherever the focus is, but in a field that types them."),
                {QStringLiteral("Keys"), QStringLiteral("Does")}, rows);
}

void TStudioWindow::ShowHowItWorks() {
    const TModelDescription* model = Model();
    QList<QStringList> rows;
    // Parameter texts are read as Latin-1, while the title and the long texts below are read as
    // UTF-8: an accented letter in UTF-8 would show here as two characters.
    for (const TModelParameter& parameter : model->Parameters)
        rows.push_back({QString::fromLatin1(parameter.Name), QString::fromLatin1(parameter.Meaning),
                        QString::fromLatin1(parameter.Default),
                        parameter.Live ? QStringLiteral("at the next tick")
                                       : QStringLiteral("at the next reset")});
    // The name is the same for every model, so one dialog is reused and its title, text and rows
    // are replaced on each call.
    TableDialog(this, QStringLiteral("HowItWorksDialog"),
                QStringLiteral("How it works: ") + QString::fromStdString(model->Title),
                QString::fromStdString(model->Summary) + QStringLiteral("\n\n") +
                    QString::fromStdString(model->HowItWorks),
                {QStringLiteral("Parameter"), QStringLiteral("Meaning"), QStringLiteral("Default"),
                 QStringLiteral("Takes effect")},
                rows);
}
