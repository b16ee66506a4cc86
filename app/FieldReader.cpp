#include "FieldReader.h"

#include "NumberField.h"

#include <QLineEdit>

#include <utility>

TFieldReader::TFieldReader(const QLineEdit* edit, std::string decimalSeparator)
    : edit_(edit), decimalSeparator_(std::move(decimalSeparator)) {}

long double TFieldReader::Float() {
    const QString text = edit_->text();
    if (converted_ && text == convertedText_)
        return convertedValue_;
    converted_ = false;
    convertedValue_ = StrToFloatField(text.toStdString(), decimalSeparator_);
    convertedText_ = text;
    converted_ = true;
    return convertedValue_;
}

std::int32_t TFieldReader::Integer() const {
    return StrToIntField(edit_->text().toStdString());
}
