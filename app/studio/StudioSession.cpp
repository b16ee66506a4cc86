// The studio's session: the settings that reopen it to the same run.
#include "StudioWindow.h"

#include "CurveChart.h"
#include "ParameterRow.h"
#include "RunDescription.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

QJsonObject TStudioWindow::SetupSettings(const TCrystalSetup& setup) {
    // The keys a picture's description holds too, written in one place.
    return QJsonDocument::fromJson(QByteArray::fromStdString(RunDescription::SetupText(setup)))
        .object();
}

QJsonObject TStudioWindow::Settings() const {
    const TCrystalSetup setup = FieldSetup();
    QJsonObject settings = SetupSettings(setup);
    // The boxes a disc model hides are kept too, for the next lattice model chosen.
    settings.insert("lattice", latticeBox_->currentIndex() == 1 ? "hex" : "square");
    settings.insert("cols", setup.Cols);
    settings.insert("rows", setup.Rows);
    settings.insert("colours", QString::fromLatin1(ColourMapName(Colours())));
    settings.insert("speed", speedBox_->value());
    settings.insert("chartLog", chart_->Logarithmic());
    return settings;
}

void TStudioWindow::ApplySettings(const QJsonObject& settings,
                                  std::shared_ptr<const TLoadedState> from) {
    const auto model = FindModel(settings.value("model").toString().toStdString());
    {
        // One new run at the end, not one per control.
        const QSignalBlocker blockModel(modelBox_);
        const QSignalBlocker blockLattice(latticeBox_);
        const QSignalBlocker blockCols(colsBox_);
        const QSignalBlocker blockRows(rowsBox_);
        const QSignalBlocker blockPrecision(precisionBox_);
        if (model) {
            modelBox_->setCurrentIndex(
                static_cast<int>(std::ranges::find(ShownModels(), model) - ShownModels().begin()));
            precisionBox_->setCurrentIndex(model->DefaultPrecision == TPrecision::Extended ? 0 : 1);
        }
        if (settings.contains("lattice"))
            latticeBox_->setCurrentIndex(settings.value("lattice").toString() == "hex" ? 1 : 0);
        if (settings.contains("cols"))
            colsBox_->setValue(settings.value("cols").toInt(colsBox_->value()));
        if (settings.contains("rows"))
            rowsBox_->setValue(settings.value("rows").toInt(rowsBox_->value()));
        if (settings.contains("precision"))
            precisionBox_->setCurrentIndex(settings.value("precision").toString() == "double" ? 1
                                                                                              : 0);
    }
    if (const auto colours = ColourMapFromName(settings.value("colours").toString().toStdString()))
        coloursBox_->setCurrentIndex(static_cast<int>(*colours));
    if (settings.contains("speed"))
        speedBox_->setValue(settings.value("speed").toInt(speedBox_->value()));
    if (settings.contains("chartLog")) {
        logChartAction_->setChecked(settings.value("chartLog").toBool());
        chart_->SetLogarithmic(logChartAction_->isChecked());
    }
    undo_.clear();
    RebuildParameters();
    const QJsonObject parameters = settings.value("parameters").toObject();
    for (const TModelParameter& parameter : Model()->Parameters) {
        const QJsonValue text = parameters.value(QString::fromLatin1(parameter.Name));
        if (text.isString())
            Parameter(parameter.Name)->SetText(text.toString());
    }
    StartRun(std::move(from));
}
