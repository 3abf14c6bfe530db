// Parameter settings from the command line, by index or by the name and label a host shows.
#pragma once

#include "app/OfflineRenderer.h"
#include "app/PluginHost.h"

#include <string>
#include <vector>

namespace korval {

// One row of the parameter table as the host reads it in the current program.
struct HostParameter {
    std::string name; // empty where the program gives the index no name
    std::string label;
    std::string display;
};

std::vector<HostParameter> hostParameters(const PluginHost& host);

// "INDEX=VALUE" or "NAME LABEL=VALUE" (for example "Bass Tune=0.7"; case and extra spaces do not
// matter), VALUE a number from 0 to 1. False with a one-line reason for anything else.
bool parseParameterArgument(const std::string& argument, const std::vector<HostParameter>& table,
                            ParameterSetting& setting, std::string& error);

} // namespace korval
