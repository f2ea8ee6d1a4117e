#pragma once

#include "database.h"

#include <string>

namespace sw::server {

/// Brings a database's schema up to date, one transaction a step. A database whose version is higher was written by
/// a newer program and is refused untouched (DatabaseError naming `where`).
void migrate(Database& database, const std::string& where);

} // namespace sw::server
