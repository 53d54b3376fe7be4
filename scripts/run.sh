#!/usr/bin/env bash
# Runs Velunor on a local demo database: installs what is missing, builds, starts a private
# MariaDB under var/, creates and seeds the demo database the first time, writes
# var/config.ini when there is none, and starts the program (under Xvfb without a display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${VELUNOR_BUILD_DIR:-$root/build}
var="$root/var"
port=${VELUNOR_DB_PORT:-3366}
mkdir -p "$var"
"$root/scripts/db-server.sh" start "$var/db" "$port"

sql() { mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P"$port" -uroot "$@"; }

if ! sql -e "select 1 from contrato_lgpd.empresa limit 1" >/dev/null 2>&1; then
  echo "Creating the demo database contrato_lgpd"
  (cd "$var" && "$build/velunor-setup" init --server 127.0.0.1 --port "$port" --user root \
    --base contrato_lgpd --company-name "CLÍNICA DEMONSTRAÇÃO LTDA" \
    --company-cnpj 12.345.678/0001-95 --admin-cpf 123.456.789-09 \
    --admin-name "ADMINISTRADOR" --admin-password admin --force)
  sql contrato_lgpd <<'SQL'
INSERT INTO tipo_contrato (NOME, SITUACAO) VALUES
  ('CONSENTIMENTO GERAL', 1), ('TRATAMENTO DE DADOS DE SAÚDE', 1),
  ('COMPARTILHAMENTO COM PARCEIROS', 1), ('MARKETING (DESCONTINUADO)', 0);
INSERT INTO usuario (COD_EMPRESA, LOGIN, SENHA, NOME, SITUACAO, TELEFONE, NIVEL)
  SELECT COD_EMPRESA, '111.444.777-35', PASSWORD('balcao'), 'ATENDENTE DEMO', 1, NULL, 0
  FROM empresa LIMIT 1;
SQL
fi

if [ ! -f "$var/config.ini" ]; then
  codigo=$(sql -N -e "select min(COD_EMPRESA) from contrato_lgpd.empresa")
  cat >"$var/config.ini" <<INI
[configuracao]
Driver=MySQL
port=$port
[empresa]
codigo=$codigo
[webservice]
host=
INI
  for kv in server=127.0.0.1 user=root password= base=contrato_lgpd; do
    "$build/velunor-setup" config set "$var/config.ini" "configuracao/${kv%%=*}" -- "${kv#*=}"
  done
fi

cd "$var"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/Velunor"
else
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$build/Velunor"
fi
