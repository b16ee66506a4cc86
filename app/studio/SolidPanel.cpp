#include "SolidPanel.h"

#include "CrystalView3d.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QOpenGLContext>
#include <QVBoxLayout>

TSolidPanel::TSolidPanel(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* choices = new QHBoxLayout;
    const auto addBox = [&](const QString& label, const QStringList& items, const QString& name,
                            const QString& tip) {
        auto* box = new QComboBox;
        box->addItems(items);
        box->setObjectName(name);
        box->setToolTip(tip);
        auto* text = new QLabel(label);
        text->setBuddy(box);
        box->setAccessibleName(QString(label).remove('&'));
        choices->addWidget(text);
        choices->addWidget(box);
        return box;
    };
    lookBox_ = addBox(QStringLiteral("Loo&k"), {"ice", "plain faces"}, QStringLiteral("LookBox"),
                      QStringLiteral("Ice: clear, reflecting at grazing angles, darker where "
                                     "thick; plain faces: shaded by the light"));
    cutBox_ =
        addBox(QStringLiteral("C&ut"), {"none", "horizontal", "vertical"}, QStringLiteral("CutBox"),
               QStringLiteral("A cut through the seed's layer (horizontal) or row "
                              "(vertical), showing a field inside"));
    fieldBox_ = addBox(QStringLiteral("Fiel&d"), {"vapour d", "boundary mass b"},
                       QStringLiteral("CutFieldBox"), QStringLiteral("The field the cut shows"));
    boundsBox_ = new QCheckBox(QStringLiteral("&Bounds"));
    boundsBox_->setObjectName(QStringLiteral("BoundsBox"));
    boundsBox_->setChecked(true);
    boundsBox_->setToolTip(QStringLiteral("The crystal's bounds with their sizes in cells"));
    choices->addWidget(boundsBox_);
    choices->addStretch(1);
    auto* keys = new QLabel(QStringLiteral("drag: orbit, right drag: pan, wheel: zoom, Home: fit"));
    keys->setObjectName(QStringLiteral("ViewKeysLabel"));
    choices->addWidget(keys);
    column->addLayout(choices);
    fieldBox_->setEnabled(false);

    connect(lookBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (TCrystalView3d* view = View())
            view->SetLook(index == 1 ? TCrystalView3d::TLook::Faces : TCrystalView3d::TLook::Ice);
    });
    connect(cutBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (TCrystalView3d* view = View())
            view->SetCut(static_cast<TCrystalView3d::TCut>(index));
        fieldBox_->setEnabled(index != 0);
        emit CutsWanted(index != 0);
    });
    connect(boundsBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (TCrystalView3d* view = View())
            view->SetBoundsShown(on);
    });
    connect(fieldBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (TCrystalView3d* view = View())
            view->SetCutField(index == 1 ? TCrystalView3d::TCutField::Boundary
                                         : TCrystalView3d::TCutField::Vapour);
    });
}

TCrystalView3d* TSolidPanel::View() {
    if (made_)
        return view_;
    made_ = true;
    auto* column = static_cast<QVBoxLayout*>(layout());
    QOpenGLContext probe;
    if (!probe.create()) {
        auto* note = new QLabel(QStringLiteral(
            "This display offers no OpenGL, which the 3D view draws with. The crystal grows, and "
            "File > Save mesh and Save render write it."));
        note->setObjectName(QStringLiteral("NoOpenGlNote"));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        column->addWidget(note, 1);
        return nullptr;
    }
    view_ = new TCrystalView3d;
    view_->setObjectName(QStringLiteral("CrystalView3d"));
    view_->setAccessibleName(QStringLiteral("Crystal in 3D"));
    view_->SetLook(lookBox_->currentIndex() == 1 ? TCrystalView3d::TLook::Faces
                                                 : TCrystalView3d::TLook::Ice);
    view_->SetCut(static_cast<TCrystalView3d::TCut>(cutBox_->currentIndex()));
    view_->SetBoundsShown(boundsBox_->isChecked());
    column->addWidget(view_, 1);
    return view_;
}

void TSolidPanel::SetCutsOffered(bool on) {
    cutBox_->setEnabled(on);
    fieldBox_->setEnabled(on && cutBox_->currentIndex() != 0);
}
