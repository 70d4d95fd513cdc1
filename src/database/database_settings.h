#pragma once
// Settings of the database layer (the record DatabaseSettings, core/context.h). Read at start-up
// (CarregaConfiguracaoBanco) into the process's context and replaced as a whole; readers take a
// copy, so a change never tears a setting another thread is using.
#include "core/context.h"

namespace velmora::database {
core::DatabaseSettings ConfiguracaoBanco();
void DefineConfiguracaoBanco(const core::DatabaseSettings& settings);

// Reads section [DATABASE] of "Velmora01.ini" in the application folder: keys ODBC_DRIVER,
// MYSQL_DRIVER, SQLITE_ODBC_DRIVER, TDS_VERSION, LOGIN_TIMEOUT, QUERY_TIMEOUT,
// SQLITE_BUSY_TIMEOUT, SQLITE_WRITERS, IDLE_PER_DEFINITION, IDLE_TOTAL, IDLE_SECONDS,
// CNPJ_CACHE_SECONDS.
// Missing keys keep the defaults of DatabaseSettings.
void CarregaConfiguracaoBanco();

}  // namespace velmora::database
