#include "database/service_schema.h"

#include <sstream>

namespace velmora::database {

using namespace velmora::util;

namespace {

std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  return lines;
}

constexpr const char* kIndexOptions =
    "WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, "
    "ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON) ON [PRIMARY]";

std::string WithOptions(std::string text) {
  const std::string marker = "@OPTIONS@";
  for (size_t p; (p = text.find(marker)) != std::string::npos;)
    text.replace(p, marker.size(), kIndexOptions);
  return text;
}

constexpr const char* kEstruturaTSql = R"(
IF OBJECT_ID('CFG_SERVICO') IS NULL
BEGIN
CREATE TABLE [dbo].[CFG_SERVICO](
	[ID] [int] IDENTITY(1,1) NOT NULL,
	[SIGLA_APP] [varchar](10) NOT NULL,
	[BREG] [varchar](255) NULL,
	[CREG] [text] NULL,
	[ULTIMA_ATUALIZACAO] [datetime] NULL,
	[DREG] [varchar](255) NULL,
 CONSTRAINT [PK_CFG_SERVICO] PRIMARY KEY CLUSTERED
(
	[SIGLA_APP] ASC
)@OPTIONS@
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
END
--------------------------------------------------------------------------------
IF OBJECT_ID('CFG_SERVICO_DISPOSITIVO') IS NULL
BEGIN
CREATE TABLE [dbo].[CFG_SERVICO_DISPOSITIVO](
	[ID] [int] IDENTITY(1,1) NOT NULL,
	[SIGLA_APP] [varchar](10) NOT NULL,
	[TOKEN] [varchar](255) NOT NULL,
	[BREG] [varchar](255) NULL,
	[CREG] [text] NULL,
	[ULTIMA_ATUALIZACAO] [datetime] NULL,
	[DREG] [varchar](255) NULL,
 CONSTRAINT [PK_CFG_SERVICO_DISPOSITIVO] PRIMARY KEY CLUSTERED
(
	[SIGLA_APP] ASC,
	[TOKEN] ASC
)@OPTIONS@
) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]
END
)";

constexpr const char* kCreateTablesTSql = R"(
IF OBJECT_ID('COTACAO_NOTA') IS NULL
BEGIN
CREATE TABLE COTACAO_NOTA (
	cod_cotacao INT IDENTITY(1,1) PRIMARY KEY,
	hash_cotacao VARCHAR(255) NOT NULL,
	data_hora DATETIME NOT NULL DEFAULT GETDATE(),
	data_validade DATETIME NOT NULL,
	observacao VARCHAR(255) NULL,
	flg_status VARCHAR(1) NOT NULL DEFAULT 'A', -- A = Aberta, F = Fechada
	CONSTRAINT UK_COTACAO_NOTA UNIQUE NONCLUSTERED
	(
		HASH_COTACAO ASC
	)@OPTIONS@
)
END
--------------------------------------------------------------------------------
IF OBJECT_ID('COTACAO_ITEM') IS NULL
BEGIN
CREATE TABLE COTACAO_ITEM (
	cod_cotacao_item INT IDENTITY(1,1) PRIMARY KEY,
	cod_cotacao INT NOT NULL,
	cod_prod INT NOT NULL,
	descricao_forn VARCHAR(255) NULL,
	observacao VARCHAR(255) NULL,
	fator_conversao FLOAT NULL,
	CONSTRAINT FK_cotprod_cotacao FOREIGN KEY (cod_cotacao) REFERENCES cotacao_nota(cod_cotacao)
)
END
--------------------------------------------------------------------------------
IF OBJECT_ID('COTACAO_MARCA') IS NULL
BEGIN
CREATE TABLE COTACAO_MARCA (
	cod_marca INT IDENTITY(1,1) PRIMARY KEY,
	cod_prod INT NOT NULL,
	marca VARCHAR(100) NOT NULL,
	chk_ativo VARCHAR(1) NOT NULL DEFAULT 'F'
)
END
--------------------------------------------------------------------------------
IF OBJECT_ID('COTACAO_PRODUTO_INFO') IS NULL
BEGIN
CREATE TABLE COTACAO_PRODUTO_INFO (
	cod_prod INT PRIMARY KEY,
	descricao_forn VARCHAR(255) NULL,
	observacao VARCHAR(255) NULL,
	ultima_atualizacao DATETIME NULL DEFAULT GETDATE()
)
END
--------------------------------------------------------------------------------
IF OBJECT_ID('COTACAO_ITEM_MARCA') IS NULL
BEGIN
CREATE TABLE COTACAO_ITEM_MARCA (
	cod_cotacao_item INT NOT NULL,
	cod_marca INT NOT NULL,
	CONSTRAINT PK_cotprodmarca PRIMARY KEY (cod_cotacao_item, cod_marca),
	CONSTRAINT FK_cpm_cotprod FOREIGN KEY (cod_cotacao_item) REFERENCES cotacao_item(cod_cotacao_item),
	CONSTRAINT FK_cpm_marca FOREIGN KEY (cod_marca) REFERENCES cotacao_marca(cod_marca)
)
END
--------------------------------------------------------------------------------
IF OBJECT_ID('COTACAO_ITEM_FORNECEDOR') IS NULL
BEGIN
CREATE TABLE COTACAO_ITEM_FORNECEDOR (
	cod_cotacao_item INT NOT NULL,
	cod_forn INT NOT NULL,
	CONSTRAINT PK_cotprodforn PRIMARY KEY (cod_cotacao_item, cod_forn),
	CONSTRAINT FK_cpf_cotprod FOREIGN KEY (cod_cotacao_item) REFERENCES cotacao_item(cod_cotacao_item)
)
END
--------------------------------------------------------------------------------
IF OBJECT_ID('FORNECEDOR_VENDEDOR') IS NULL
BEGIN
CREATE TABLE [dbo].[FORNECEDOR_VENDEDOR](
	[COD_LOJA] [int] NULL,
	[COD_FORN_VENDEDOR] [int] IDENTITY(1,1) NOT NULL,
	[COD_FORN] [int] NOT NULL,
	[NOME] [varchar](100) NOT NULL,
	[CARGO] [varchar](50) NULL,
	[RESPONSAVEL_POR] [varchar](150) NULL,
	[TELEFONE] [varchar](20) NULL,
	[CELULAR] [varchar](20) NULL,
	[WHATSAPP] [varchar](20) NULL,
	[EMAIL] [varchar](150) NULL,
	[CANAL_PREFERENCIAL] [varchar](10) NULL,
	[CHK_ATIVO] [varchar](1) NOT NULL CONSTRAINT [DF_FORNECEDOR_VENDEDOR_ATIVO] DEFAULT ('F'),
	[OBSERVACAO] [varchar](500) NULL,
	[DATA_CADASTRO] [datetime] NOT NULL CONSTRAINT [DF_FORNECEDOR_VENDEDOR_CADASTRO] DEFAULT (getdate()),
	[ID_VERSAO] [float] NULL,
 CONSTRAINT [PK_FORNECEDOR_VENDEDOR] PRIMARY KEY CLUSTERED ([COD_FORN_VENDEDOR]),
 CONSTRAINT [FK_FORNECEDOR_VENDEDOR_FORNECEDOR] FOREIGN KEY ([COD_FORN]) REFERENCES [dbo].[FORNECEDOR] ([COD_FORN])
)
CREATE NONCLUSTERED INDEX [IX_FORNECEDOR_VENDEDOR_COD_FORN] ON [dbo].[FORNECEDOR_VENDEDOR] ([COD_FORN], [CHK_ATIVO])
END
)";

constexpr const char* kCreateFieldsTSql = R"(
IF COL_LENGTH('COTACAO_ITEM', 'tipo_embalagem') IS NULL
	ALTER TABLE COTACAO_ITEM ADD tipo_embalagem VARCHAR(10) NULL
--------------------------------------------------------------------------------
IF COL_LENGTH('COTACAO_ITEM', 'qtde_embalagem') IS NULL
	ALTER TABLE COTACAO_ITEM ADD qtde_embalagem FLOAT NULL
--------------------------------------------------------------------------------
IF COL_LENGTH('COTACAO_ITEM', 'qtde_desejada') IS NULL
	ALTER TABLE COTACAO_ITEM ADD qtde_desejada FLOAT NULL
--------------------------------------------------------------------------------
IF COL_LENGTH('COTACAO_ITEM_FORNECEDOR', 'cod_forn_vendedor') IS NULL
	ALTER TABLE COTACAO_ITEM_FORNECEDOR ADD cod_forn_vendedor INT NULL
)";

// SQLite: no schemas, identity columns are INTEGER PRIMARY KEY AUTOINCREMENT, and the ID of the
// configuration tables (not their key) is numbered by a trigger.
constexpr const char* kEstruturaSQLite = R"(
CREATE TABLE IF NOT EXISTS CFG_SERVICO (
	ID INTEGER,
	SIGLA_APP VARCHAR(10) NOT NULL,
	BREG VARCHAR(255) NULL,
	CREG TEXT NULL,
	ULTIMA_ATUALIZACAO DATETIME NULL,
	DREG VARCHAR(255) NULL,
	CONSTRAINT PK_CFG_SERVICO PRIMARY KEY (SIGLA_APP)
);
CREATE TRIGGER IF NOT EXISTS TG_CFG_SERVICO_ID AFTER INSERT ON CFG_SERVICO
WHEN NEW.ID IS NULL
BEGIN
	UPDATE CFG_SERVICO SET ID = (SELECT ifnull(max(ID), 0) + 1 FROM CFG_SERVICO) WHERE rowid = NEW.rowid;
END;
--------------------------------------------------------------------------------
CREATE TABLE IF NOT EXISTS CFG_SERVICO_DISPOSITIVO (
	ID INTEGER,
	SIGLA_APP VARCHAR(10) NOT NULL,
	TOKEN VARCHAR(255) NOT NULL,
	BREG VARCHAR(255) NULL,
	CREG TEXT NULL,
	ULTIMA_ATUALIZACAO DATETIME NULL,
	DREG VARCHAR(255) NULL,
	CONSTRAINT PK_CFG_SERVICO_DISPOSITIVO PRIMARY KEY (SIGLA_APP, TOKEN)
);
CREATE TRIGGER IF NOT EXISTS TG_CFG_SERVICO_DISPOSITIVO_ID AFTER INSERT ON CFG_SERVICO_DISPOSITIVO
WHEN NEW.ID IS NULL
BEGIN
	UPDATE CFG_SERVICO_DISPOSITIVO SET ID = (SELECT ifnull(max(ID), 0) + 1 FROM CFG_SERVICO_DISPOSITIVO) WHERE rowid = NEW.rowid;
END;
)";

constexpr const char* kCreateTablesSQLite = R"(
CREATE TABLE IF NOT EXISTS COTACAO_NOTA (
	cod_cotacao INTEGER PRIMARY KEY AUTOINCREMENT,
	hash_cotacao VARCHAR(255) NOT NULL,
	data_hora DATETIME NOT NULL DEFAULT (datetime('now', 'localtime')),
	data_validade DATETIME NOT NULL,
	observacao VARCHAR(255) NULL,
	flg_status VARCHAR(1) NOT NULL DEFAULT 'A', -- A = Aberta, F = Fechada
	CONSTRAINT UK_COTACAO_NOTA UNIQUE (hash_cotacao)
);
--------------------------------------------------------------------------------
CREATE TABLE IF NOT EXISTS COTACAO_ITEM (
	cod_cotacao_item INTEGER PRIMARY KEY AUTOINCREMENT,
	cod_cotacao INT NOT NULL,
	cod_prod INT NOT NULL,
	descricao_forn VARCHAR(255) NULL,
	observacao VARCHAR(255) NULL,
	fator_conversao FLOAT NULL,
	CONSTRAINT FK_cotprod_cotacao FOREIGN KEY (cod_cotacao) REFERENCES cotacao_nota(cod_cotacao)
);
--------------------------------------------------------------------------------
CREATE TABLE IF NOT EXISTS COTACAO_MARCA (
	cod_marca INTEGER PRIMARY KEY AUTOINCREMENT,
	cod_prod INT NOT NULL,
	marca VARCHAR(100) NOT NULL,
	chk_ativo VARCHAR(1) NOT NULL DEFAULT 'F'
);
--------------------------------------------------------------------------------
CREATE TABLE IF NOT EXISTS COTACAO_PRODUTO_INFO (
	cod_prod INT PRIMARY KEY,
	descricao_forn VARCHAR(255) NULL,
	observacao VARCHAR(255) NULL,
	ultima_atualizacao DATETIME NULL DEFAULT (datetime('now', 'localtime'))
);
--------------------------------------------------------------------------------
CREATE TABLE IF NOT EXISTS COTACAO_ITEM_MARCA (
	cod_cotacao_item INT NOT NULL,
	cod_marca INT NOT NULL,
	CONSTRAINT PK_cotprodmarca PRIMARY KEY (cod_cotacao_item, cod_marca),
	CONSTRAINT FK_cpm_cotprod FOREIGN KEY (cod_cotacao_item) REFERENCES cotacao_item(cod_cotacao_item),
	CONSTRAINT FK_cpm_marca FOREIGN KEY (cod_marca) REFERENCES cotacao_marca(cod_marca)
);
--------------------------------------------------------------------------------
CREATE TABLE IF NOT EXISTS COTACAO_ITEM_FORNECEDOR (
	cod_cotacao_item INT NOT NULL,
	cod_forn INT NOT NULL,
	CONSTRAINT PK_cotprodforn PRIMARY KEY (cod_cotacao_item, cod_forn),
	CONSTRAINT FK_cpf_cotprod FOREIGN KEY (cod_cotacao_item) REFERENCES cotacao_item(cod_cotacao_item)
);
--------------------------------------------------------------------------------
CREATE TABLE IF NOT EXISTS FORNECEDOR_VENDEDOR (
	COD_LOJA INT NULL,
	COD_FORN_VENDEDOR INTEGER PRIMARY KEY AUTOINCREMENT,
	COD_FORN INT NOT NULL,
	NOME VARCHAR(100) NOT NULL,
	CARGO VARCHAR(50) NULL,
	RESPONSAVEL_POR VARCHAR(150) NULL,
	TELEFONE VARCHAR(20) NULL,
	CELULAR VARCHAR(20) NULL,
	WHATSAPP VARCHAR(20) NULL,
	EMAIL VARCHAR(150) NULL,
	CANAL_PREFERENCIAL VARCHAR(10) NULL,
	CHK_ATIVO VARCHAR(1) NOT NULL CONSTRAINT DF_FORNECEDOR_VENDEDOR_ATIVO DEFAULT ('F'),
	OBSERVACAO VARCHAR(500) NULL,
	DATA_CADASTRO DATETIME NOT NULL CONSTRAINT DF_FORNECEDOR_VENDEDOR_CADASTRO DEFAULT (datetime('now', 'localtime')),
	ID_VERSAO FLOAT NULL,
	CONSTRAINT FK_FORNECEDOR_VENDEDOR_FORNECEDOR FOREIGN KEY (COD_FORN) REFERENCES FORNECEDOR (COD_FORN)
);
CREATE INDEX IF NOT EXISTS IX_FORNECEDOR_VENDEDOR_COD_FORN ON FORNECEDOR_VENDEDOR (COD_FORN, CHK_ATIVO);
)";

}  // namespace

std::vector<std::string> ScriptEstruturaServico(SqlDialect dialect) {
  return Lines(dialect == SqlDialect::TSql ? WithOptions(kEstruturaTSql).c_str()
                                           : kEstruturaSQLite);
}

std::vector<std::string> ScriptCreateTables(SqlDialect dialect) {
  return Lines(dialect == SqlDialect::TSql ? WithOptions(kCreateTablesTSql).c_str()
                                           : kCreateTablesSQLite);
}

std::vector<std::string> ScriptCreateFields(SqlDialect dialect) {
  if (dialect == SqlDialect::TSql) return Lines(kCreateFieldsTSql);
  return {};
}

const std::vector<CampoServico>& CamposServico() {
  static const std::vector<CampoServico> campos = {
      {"COTACAO_ITEM", "tipo_embalagem", "VARCHAR(10)"},
      {"COTACAO_ITEM", "qtde_embalagem", "FLOAT"},
      {"COTACAO_ITEM", "qtde_desejada", "FLOAT"},
      {"COTACAO_ITEM_FORNECEDOR", "cod_forn_vendedor", "INT"},
  };
  return campos;
}

std::string AdicionaColunaSQLite(const CampoServico& campo) {
  return "ALTER TABLE " + campo.tabela + " ADD COLUMN " + campo.coluna + " " + campo.tipo + " NULL";
}

std::string JuntaLinhas(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\r\n";
    out += lines[i];
  }
  return out;
}

const std::vector<std::string>& TabelasServico() {
  static const std::vector<std::string> tabelas{
      "CFG_SERVICO",        "CFG_SERVICO_DISPOSITIVO", "COTACAO_NOTA",
      "COTACAO_ITEM",       "COTACAO_MARCA",           "COTACAO_PRODUTO_INFO",
      "COTACAO_ITEM_MARCA", "COTACAO_ITEM_FORNECEDOR", "FORNECEDOR_VENDEDOR"};
  return tabelas;
}

std::string SqlExisteTabelaServico(const std::string& tabela, const std::string& coluna) {
  return "select " + (coluna.empty() ? std::string("1 as existe") : coluna) + " from " + tabela +
         " where 1 = 0";
}

}  // namespace velmora::database
