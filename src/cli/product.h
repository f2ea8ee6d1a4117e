#pragma once

#include "cli/command_table.h"

#include <span>

namespace sw::cli {

/// account, generate, improve, explain, projects, history and feedback, on the application's services and holders.
std::span<const Command> productCommands();

} // namespace sw::cli
