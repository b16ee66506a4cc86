#pragma once

#include <QString>

#include <cstdint>
#include <string>

class QLineEdit;

// Reads a number field at the moment its value is needed: the current text, converted by the
// number-field rule with the given decimal separator. The last decimal value is kept, keyed on
// the exact text it came from, because the model asks for the supply at every cell that takes
// it; a text that does not convert is converted, and refused, at every read.
class TFieldReader {
public:
    TFieldReader(const QLineEdit* edit, std::string decimalSeparator);

    // Throws EConvertError.
    long double Float();
    std::int32_t Integer() const;

private:
    const QLineEdit* edit_;
    std::string decimalSeparator_;
    QString convertedText_;
    long double convertedValue_ = 0;
    bool converted_ = false;
};
