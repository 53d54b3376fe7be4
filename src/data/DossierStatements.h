#pragma once

#include <QString>

// The statements of the data subject's dossier: everything the company holds about one document
// number, as the client of a contract and as its guardian.
namespace dossier::sql {

namespace detail {
inline const QString kContratos = QStringLiteral(
    "select c.COD_CONTRATO, c.PROTOCOLO, c.DATA, c.HORA, c.NOME_CONTRATO, c.CPF, "
    "c.TIPO_DOCUMENTO, c.DATA_NASCIMENTO, c.CIDADE, c.ESTADO, c.TELEFONE, c.EMAIL, "
    "c.NOME_RESPONSAVEL, c.CPF_RESPONSAVEL, c.NUMERO_GERENCIAMENTO, c.ASSINATURA, "
    "c.DATA_HORA_ASSINATURA, c.LOCAL_ARQUIVO, t.NOME as NOME_TIPO, u.NOME as NOME_USUARIO, "
    "r.DATA_HORA as REVOGADO_EM, r.CANAL as CANAL_REVOGACAO, r.MOTIVO as MOTIVO_REVOGACAO, "
    "r.COD_USUARIO as COD_USUARIO_REVOGACAO, ru.NOME as USUARIO_REVOGACAO "
    "from contrato c "
    "left join tipo_contrato t on t.COD_TIPO_CONTRATO=c.TIPO_CONTRATO "
    "left join usuario u on u.COD_USUARIO=c.COD_USUARIO and u.COD_EMPRESA=c.COD_EMPRESA "
    "left join revogacao r on r.COD_CONTRATO=c.COD_CONTRATO "
    "left join usuario ru on ru.COD_USUARIO=r.COD_USUARIO and ru.COD_EMPRESA=r.COD_EMPRESA "
    "where c.COD_EMPRESA=:COD_EMPRESA and ");
inline const QString kOrdem = QStringLiteral(" order by c.DATA, c.HORA, c.COD_CONTRATO");
}  // namespace detail

// The contracts whose client holds the document.
inline const QString Qr_Dossie_Titular =
    detail::kContratos + QStringLiteral("c.CPF=:CPF") + detail::kOrdem;

// The contracts where the document is the guardian's.
inline const QString Qr_Dossie_Responsavel =
    detail::kContratos + QStringLiteral("c.CPF_RESPONSAVEL=:CPF") + detail::kOrdem;

// Who issues the dossier.
inline const QString Qr_Dossie_Usuario = QStringLiteral(
    "select NOME from usuario where COD_USUARIO=:COD_USUARIO and COD_EMPRESA=:COD_EMPRESA");

}  // namespace dossier::sql
