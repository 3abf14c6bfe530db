// Matching "--param" arguments against the host-visible parameter table.
#include "app/ParameterArgument.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace korval {

namespace {

// Lower case with runs of blanks made one space and none at either end.
std::string normalised(const std::string& text)
{
    std::string out;
    bool pendingSpace = false;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            // A blank run only marks a space as owed, and only once some text is out, so leading
            // blanks vanish and trailing ones are never paid: "  Bass   Tune " becomes "bass
            // tune".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace)
            out += ' ';
        pendingSpace = false;
        out += static_cast<char>(std::tolower(c));
    }
    return out;
}

bool allDigits(const std::string& text)
{
    // Empty text counts as no number, which keeps an empty key away from std::stoi.
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        if (!std::isdigit(c))
            return false;
    }
    return true;
}

} // namespace

std::vector<HostParameter> hostParameters(const PluginHost& host)
{
    std::vector<HostParameter> table;
    const std::int32_t count = host.record().numParams;
    for (std::int32_t i = 0; i < count; ++i)
        table.push_back({host.parameterName(i), host.parameterLabel(i), host.parameterDisplay(i)});
    return table;
}

bool parseParameterArgument(const std::string& argument, const std::vector<HostParameter>& table,
                            ParameterSetting& setting, std::string& error)
{
    // Splitting at the last equals sign lets a name contain one: "A=B=0.5" gives the key "A=B" and
    // the value 0.5.
    const std::size_t equals = argument.rfind('=');
    if (equals == std::string::npos) {
        error = "--param \"" + argument + "\": expected INDEX=VALUE or \"Name Label=VALUE\"";
        return false;
    }
    const std::string key = normalised(argument.substr(0, equals));
    const std::string valueText = normalised(argument.substr(equals + 1));

    float value = 0.0f;
    const char* first = valueText.data();
    const char* last = first + valueText.size();
    const auto [end, status] = std::from_chars(first, last, value);
    // from_chars stops at the first character it can't use, so end must reach last or "0.5x" would
    // pass as 0.5. It also accepts "nan", which both range comparisons let through; isfinite
    // refuses it.
    if (valueText.empty() || status != std::errc() || end != last || !std::isfinite(value) || value < 0.0f ||
        value > 1.0f) {
        error = "--param \"" + argument + "\": the value must be a number from 0 to 1";
        return false;
    }

    std::int32_t index = -1;
    if (allDigits(key)) {
        // Four digits at most keep std::stoi from throwing on overflow. A longer key leaves index
        // at -1 and is refused below, even "00007".
        if (key.size() <= 4)
            index = std::stoi(key);
        if (index < 0 || index >= static_cast<std::int32_t>(table.size())) {
            error = "--param \"" + argument + "\": there is no parameter " + key + " (0 to " +
                    std::to_string(table.size() - 1) + ")";
            return false;
        }
    } else {
        for (std::size_t i = 0; i < table.size(); ++i) {
            // Normalising the joined text also drops the space left by an empty label. The first
            // match wins when two parameters share name and label.
            if (!table[i].name.empty() && normalised(table[i].name + " " + table[i].label) == key) {
                index = static_cast<std::int32_t>(i);
                break;
            }
        }
        if (index < 0) {
            error =
                "--param \"" + argument + "\": this kit has no parameter of that name (--info lists them)";
            return false;
        }
    }
    // setting is written only here, so a refused argument leaves the caller's value untouched.
    setting.index = index;
    setting.value = value;
    return true;
}

} // namespace korval
