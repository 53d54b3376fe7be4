#pragma once

#include <QString>

// Every statement of the contracts subsystem, named after the query that runs it: the data
// module's shared contract and contract-type queries and the look-up windows' own.
namespace contracts::sql {

inline const QString Qr_Contrato = QStringLiteral(
    "select * from contrato c where c.PROTOCOLO=:cod_contrato and c.cod_empresa=:cod_empresa");

// The newest earlier contract with a document number, for the pre-fill.
inline const QString QrContrato_Cliente = QStringLiteral(
    "SELECT *  FROM `contrato` WHERE `CPF` LIKE :cod\norder by COD_CONTRATO desc\nLIMIT 1");

// The signature poll.
inline const QString Qr_Contrato_status = QStringLiteral(
    "select if(c.ASSINATURA is null,'Aguardando Assinatura','Contrato Assinado')as status, "
    "c.LOCAL_ARQUIVO, c.DATA_HORA_ASSINATURA from contrato c where c.PROTOCOLO=:cod_contrato "
    "and c.cod_empresa=:cod_empresa");

// After the answer to COMMIT was lost: is the contract of that code stored with its protocol?
inline const QString Qr_Contrato_gravado = QStringLiteral(
    "select count(*) as gravados from contrato where COD_CONTRATO=:cod_contrato and "
    "PROTOCOLO=:protocolo");

inline const QString Qr_Tipo_Contrato =
    QStringLiteral("select * from tipo_contrato where cod_tipo_contrato=:cod_tipo_contrato");

// The contract types, for the types window and the contract window's own list.
inline const QString Qr_Lista_tipo_contrato = QStringLiteral(
    "select *, if(SITUACAO=1,'ATIVO','INATIVO')as status from tipo_contrato order by nome");

// TFrm_Pesquisa_Contrato's Qr_pesquisa: one day's contracts.
inline const QString PesquisaContrato_Qr_pesquisa = QStringLiteral(
    "SELECT CPF, NOME_CONTRATO, DATA_NASCIMENTO,protocolo FROM `contrato` where\n"
    "COD_EMPRESA=:empresa and data=:data order by NOME_CONTRATO");

// TFrm_Pesquisa_Cliente_Contrato's Qr_pesquisa: the company's clients.
inline const QString PesquisaClienteContrato_Qr_pesquisa = QStringLiteral(
    "SELECT CPF, NOME_CONTRATO, DATA_NASCIMENTO, count(COD_CONTRATO)as total FROM `contrato` "
    "where\nCOD_EMPRESA=:empresa GROUP by CPF  order by NOME_CONTRATO");

// TFrm_Contrato_Cliente's Qr_Mostra_Contrato: one client's contracts in a period.
inline const QString ContratoCliente_Qr_Mostra_Contrato = QStringLiteral(
    "SELECT * FROM contrato WHERE  COD_EMPRESA=:COD_EMPRESA and CPF=:CPF "
    "and DATA>=:DATA_INICIAL AND DATA<=:DATA_FINAL");

}  // namespace contracts::sql
