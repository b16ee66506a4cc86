#include "FieldText.h"

#include <clocale>
#include <cstdio>

namespace {

// Qt sets the user's locale at start-up; the values are always written with ".".
class TCNumbers {
public:
    TCNumbers() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        previous_ = uselocale(c);
    }
    ~TCNumbers() { uselocale(previous_); }
    TCNumbers(const TCNumbers&) = delete;
    TCNumbers& operator=(const TCNumbers&) = delete;

private:
    locale_t previous_;
};

} // namespace

QByteArray FieldText::Row(const TGrowthModel& model, std::int32_t y) {
    const TCNumbers numbers;
    QByteArray line;
    line.reserve(static_cast<qsizetype>(model.GridCols()) * 28);
    char value[64];
    for (std::int32_t x = 0; x < model.GridCols(); ++x) {
        const int length = std::snprintf(value, sizeof value, "%.20Le", model.Cells(x, y).Vapour);
        if (x > 0)
            line += ',';
        line.append(value, length);
    }
    line += '\n';
    return line;
}

bool FieldText::Write(const TGrowthModel& model, QIODevice& device) {
    for (std::int32_t y = 0; y < model.GridRows(); ++y) {
        const QByteArray line = Row(model, y);
        if (device.write(line) != line.size())
            return false;
    }
    return true;
}
