#pragma once

#include "FloatErrors.h"
#include "NumberField.h"
#include "OptionParser.h"
#include "Quoted.h"
#include "UsageError.h"
#include "ValueList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading one option of the runner's command line, each refusal under the option's name.
namespace OptionReading {

using TOption = TOptionParser::TOption;

[[noreturn]] inline void Refuse(const TOption& option, const std::string& reason) {
    throw EUsageError("--" + option.Name + ": " + reason);
}

inline std::int32_t Integer(const TOptionParser& parser, const TOption& option) {
    try {
        return StrToIntField(parser.Value(option.Name));
    } catch (const EConvertError& error) {
        const std::string text = parser.Value(option.Name);
        if (const std::optional<std::string> beyond = IntFieldRangeFault(text))
            Refuse(option, Quoted(text) + " " + *beyond);
        Refuse(option, error.what());
    }
}

inline std::vector<TSweepValue> Values(const TOptionParser& parser, const TOption& option) {
    try {
        return ValueList::Parse(parser.Value(option.Name));
    } catch (const EUsageError& error) {
        Refuse(option, error.what());
    }
}

inline std::string Path(const TOptionParser& parser, const TOption& option) {
    std::string path = parser.Value(option.Name);
    if (path.empty())
        Refuse(option, "needs a name, not an empty text");
    return path;
}

} // namespace OptionReading
