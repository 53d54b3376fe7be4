#!/usr/bin/env bash
# Runs Velunor on a local demo database: installs what is missing, builds, starts a private
# MariaDB under var/, creates and seeds the demo database the first time, writes
# var/config.ini when there is none, starts the signature service velunor-assinatura on port 81
# and the program (under Xvfb without a display); the service stops when the program ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" Velunor velunor-setup velunor-assinatura report_projects
build=${VELUNOR_BUILD_DIR:-$root/build}
var="$root/var"
port=${VELUNOR_DB_PORT:-3366}
service_port=${VELUNOR_SERVICE_PORT:-81}
# Where the program opens stored documents: the service's documents folder.
service_host="http://127.0.0.1:$service_port/LGPD/documentos/"
mkdir -p "$var"
"$root/scripts/db-server.sh" start "$var/db" "$port"

sql() { mariadb --no-defaults --protocol=tcp -h127.0.0.1 -P"$port" -uroot "$@"; }

if ! sql -e "select 1 from contrato_lgpd.empresa limit 1" >/dev/null 2>&1; then
  echo "Creating the demo database contrato_lgpd"
  (cd "$var" && "$build/velunor-setup" init --server 127.0.0.1 --port "$port" --user root \
    --base contrato_lgpd --company-name "CLÍNICA DEMONSTRAÇÃO LTDA" \
    --company-cnpj 12.345.678/0001-95 --admin-cpf 123.456.789-09 \
    --admin-name "ADMINISTRADOR" --admin-password admin --webservice-host "$service_host" --force)
  sql contrato_lgpd <<'SQL'
INSERT INTO tipo_contrato (NOME, SITUACAO) VALUES
  ('CONSENTIMENTO GERAL', 1), ('TRATAMENTO DE DADOS DE SAÚDE', 1),
  ('COMPARTILHAMENTO COM PARCEIROS', 1), ('MARKETING (DESCONTINUADO)', 0);
INSERT INTO usuario (COD_EMPRESA, LOGIN, SENHA, NOME, SITUACAO, TELEFONE, NIVEL)
  SELECT COD_EMPRESA, '111.444.777-35', PASSWORD('balcao'), 'ATENDENTE DEMO', 1, NULL, 0
  FROM empresa LIMIT 1;
SQL
fi

# The demo company's contract template: every placeholder the service fills, and a consent
# clause. Only set while the company has none, so a template edited in the program stays.
sql contrato_lgpd <<'SQL'
UPDATE empresa SET MODELO_CONTRATO = CONCAT_WS('\n',
  'Pelo presente termo, {{NOME_CLIENTE}}, {{TIPO_DOCUMENTO}} {{DOCUMENTO_CLIENTE}}, nascido(a) em {{DATA_NASCIMENTO}}, residente em {{CIDADE}}/{{ESTADO}}, telefone {{TELEFONE}}, e-mail {{EMAIL}}, doravante TITULAR, autoriza {{NOME_EMPRESA}}, CNPJ {{CNPJ_EMPRESA}}, doravante CONTROLADORA, a tratar os seus dados pessoais nos termos da Lei nº 13.709/2018 (LGPD).',
  '',
  'Quando o titular é menor de idade, o consentimento é dado por {{NOME_RESPONSAVEL}}, CPF {{CPF_RESPONSAVEL}}, seu responsável legal.',
  '',
  'Finalidade: {{TIPO_CONTRATO}}. Documento interno nº {{NUMERO_DOCUMENTO}}. Os dados são guardados pelo tempo que a finalidade ou a lei exigir; o titular pode pedir acesso, correção, portabilidade ou eliminação a qualquer momento.',
  '',
  '[CONSENTIMENTO]',
  'Declaro que li e entendi este termo e consinto, de forma livre, informada e inequívoca, com o tratamento dos meus dados pessoais para a finalidade acima. Sei que posso revogar este consentimento a qualquer momento.',
  '[/CONSENTIMENTO]',
  '',
  'Protocolo {{PROTOCOLO}}, emitido em {{DATA}} às {{HORA}}, em {{CIDADE}}.'),
  ASSINATURA_EMPRESA = COALESCE(NULLIF(ASSINATURA_EMPRESA, ''),
    'CLÍNICA DEMONSTRAÇÃO LTDA — Encarregado de dados: dpo@clinica-demonstracao.com.br')
WHERE MODELO_CONTRATO IS NULL OR TRIM(MODELO_CONTRATO) = '';
SQL

if [ ! -f "$var/config.ini" ]; then
  codigo=$(sql -N -e "select min(COD_EMPRESA) from contrato_lgpd.empresa")
  cat >"$var/config.ini" <<INI
[configuracao]
Driver=MySQL
port=$port
[empresa]
codigo=$codigo
[webservice]
host=$service_host
INI
  for kv in server=127.0.0.1 user=root password= base=contrato_lgpd; do
    "$build/velunor-setup" config set "$var/config.ini" "configuracao/${kv%%=*}" -- "${kv#*=}"
  done
fi

# An older config.ini without a document host gets the service's.
if [ -z "$(sed -n 's/^host=//p' "$var/config.ini")" ]; then
  "$build/velunor-setup" config set "$var/config.ini" webservice/host -- "$service_host"
fi

cd "$var"
"$build/velunor-assinatura" --listen "0.0.0.0:$service_port" --log "$var/assinatura.log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
for _ in $(seq 1 50); do
  kill -0 "$service_pid" 2>/dev/null || { echo "velunor-assinatura did not start" >&2; exit 1; }
  (exec 3<>"/dev/tcp/127.0.0.1/$service_port") 2>/dev/null && break
  sleep 0.1
done
echo "Signing pages: http://127.0.0.1:$service_port/LGPD/assinar (access log: var/assinatura.log)"

# The program shows dates in the system's regional formats; the demo is a Brazilian
# installation, so a machine without a locale of its own runs it in Brazilian Portuguese.
case "${LC_ALL:-${LANG:-C}}" in
C | C.* | POSIX) export LANG=pt_BR.UTF-8 LC_ALL= ;;
esac

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build/Velunor"
else
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/Velunor"
fi
