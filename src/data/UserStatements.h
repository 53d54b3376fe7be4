#pragma once

#include <QString>

// Every statement on users and on the company record, named after the query that runs it.
namespace users::sql {

inline const QString Qr_Usuario = QStringLiteral(
    "select * from usuario\nwhere cod_empresa=:cod_empresa and cod_usuario=:cod_usuario");

// The login; a server on port 3050 keeps passwords as typed.
inline const QString Qr_login = QStringLiteral(
    "select * from usuario u where u.login=:login and u.senha=password(:senha) and u.situacao=1");
inline const QString Qr_login_senha_simples = QStringLiteral(
    "select * from usuario u where u.login=:login and u.senha=:senha and u.situacao=1");

inline const QString Qr_lista_usuario = QStringLiteral(
    "select *, if(situacao,'ATIVO','INATIVO')as status from usuario u where "
    "u.cod_empresa=:empresa");

inline const QString Qr_Existe_Login =
    QStringLiteral("select * from usuario\nwhere cod_empresa=:cod_empresa and login=:cod_usuario");

// Cmd_Aualiza_Senha, and Cmd_atualiza until the migrations take it over.
inline const QString Cmd_Aualiza_Senha = QStringLiteral(
    "update usuario set senha=password(:SENHA) where COD_EMPRESA=:COD_EMPRESA and "
    "LOGIN=:LOGIN");

inline const QString Qr_Empresa =
    QStringLiteral("select * from empresa where cod_empresa=:cod_empresa");

}  // namespace users::sql
