/*
 * Builds the service's HTML pages as whole documents: each public function fills a template and
 * passes it to shell, which adds the shared stylesheet. Contract fields, term text, signer names,
 * error messages, addresses and form values are escaped with htmlEscape before they enter the
 * markup, while the stylesheet and signature script are inserted as they are. The forms post to
 * paths under /LGPD, and the pages rely on inline style and script, which the
 * Content-Security-Policy in HttpServer::respond allows. term, signedDone and revoked follow one
 * another as a contract is signed and then revoked.
 */
#include "Pages.h"

#include "Forms.h"

namespace assinatura::pages {

namespace {
// Rules keyed to ids the pages emit: #termo is the term box, #quadro the signature canvas, and
// .erro the error box.
const char* const style = R"(
body{font-family:"DejaVu Sans",Arial,sans-serif;margin:0;padding:16px;background:#f4f5f7;color:#222}
main{max-width:640px;margin:0 auto;background:#fff;padding:16px;border-radius:8px;
box-shadow:0 1px 3px rgba(0,0,0,.15)}
h1{font-size:1.25em;margin-top:0}
label{display:block;margin:12px 0 4px;font-weight:bold}
input[type=text],input[type=password],textarea{width:100%;box-sizing:border-box;font-size:1.1em;
padding:10px;font-family:inherit}
h2{font-size:1.1em;margin-top:24px}
button{width:100%;font-size:1.1em;padding:12px;margin-top:16px;background:#1d5fa8;color:#fff;
border:0;border-radius:6px}
button:disabled{background:#999}
.erro{background:#fde8e8;border:1px solid #c33;color:#900;padding:10px;border-radius:6px}
#termo{white-space:pre-wrap;font-size:.92em;border:1px solid #ccc;padding:10px;max-height:50vh;
overflow:auto;background:#fafafa}
#quadro{width:100%;height:180px;border:2px dashed #555;border-radius:6px;touch-action:none;
background:#fff}
.aceite{display:flex;gap:10px;align-items:flex-start;margin-top:12px;font-weight:bold}
.aceite input{width:28px;height:28px;flex:none}
a.botao{display:block;text-align:center;padding:12px;background:#1d5fa8;color:#fff;
border-radius:6px;text-decoration:none;margin-top:16px}
)";

// Only the title is escaped here; the body goes in as given, so each caller escapes its own
// content. The three-argument arg fills all markers in one pass, so a '%1' inside the title is not
// replaced again.
QString shell(const QString& title, const QString& body) {
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, "
               "initial-scale=1\"><title>%1</title><style>%2</style></head><body>"
               "<main>%3</main></body></html>")
        .arg(htmlEscape(title), QString::fromLatin1(style), body);
}

// An empty error adds nothing to the page.
QString errorBox(const QString& error) {
    return error.isEmpty()
               ? QString()
               : QStringLiteral("<p class=\"erro\" id=\"erro\">%1</p>").arg(htmlEscape(error));
}

// Each stroke is a flat [x, y, x, y, ...] list of canvas pixels, clamped to the canvas size. On
// submit it writes {"w":..,"h":..,"s":[...]} into the hidden field "assinatura", the shape
// Drawing::fromJson reads. fit sizes the drawing buffer to the displayed size so pointer positions
// map one to one, and clears the strokes. The sign button is enabled only when at least one stroke
// exists and the consent box is checked; pointer capture keeps a stroke going when the finger
// leaves the canvas, and submitting disables the button.
const char* const signatureScript = R"(
(function(){
var c=document.getElementById('quadro'),x=c.getContext('2d'),s=[],t=null;
function fit(){var r=c.getBoundingClientRect();c.width=Math.round(r.width);c.height=Math.round(r.height);
x.lineWidth=2.5;x.lineCap='round';x.strokeStyle='#000';s=[];check();}
function p(e){var r=c.getBoundingClientRect();
return [Math.max(0,Math.min(c.width,Math.round(e.clientX-r.left))),
Math.max(0,Math.min(c.height,Math.round(e.clientY-r.top)))];}
function check(){document.getElementById('assinar').disabled=
!(s.length&&document.getElementById('consentimento').checked);}
c.addEventListener('pointerdown',function(e){e.preventDefault();c.setPointerCapture(e.pointerId);
var q=p(e);t=[q[0],q[1]];s.push(t);x.beginPath();x.moveTo(q[0],q[1]);x.lineTo(q[0],q[1]);x.stroke();check();});
c.addEventListener('pointermove',function(e){if(!t)return;var q=p(e);t.push(q[0],q[1]);
x.lineTo(q[0],q[1]);x.stroke();});
function end(){t=null;}
c.addEventListener('pointerup',end);c.addEventListener('pointercancel',end);
document.getElementById('limpar').addEventListener('click',function(){x.clearRect(0,0,c.width,c.height);s=[];check();});
document.getElementById('consentimento').addEventListener('change',check);
document.getElementById('form-assinar').addEventListener('submit',function(){
document.getElementById('assinatura').value=JSON.stringify({w:c.width,h:c.height,s:s});
document.getElementById('assinar').disabled=true;});
fit();
})();
)";
// An empty number yields no section at all, so signedDone shows no revocation form unless it is
// given a contract number. The 2000-character limit on the reason and the confirmation checkbox
// are enforced only by the browser here.
QString revocationForm(const QString& numero, const QString& error) {
    if (numero.isEmpty())
        return QString();
    return QStringLiteral(
               "<h2 id=\"revogacao\">Revogar o consentimento</h2>%1"
               "<p>Você pode revogar a qualquer momento o consentimento dado neste contrato. O "
               "contrato e o documento assinado ficam guardados como prova; a revogação não pode "
               "ser desfeita.</p>"
               "<form method=\"post\" action=\"/LGPD/revogar\" id=\"form-revogar\">"
               "<input type=\"hidden\" name=\"numero_contrato\" value=\"%2\">"
               "<label for=\"motivo\">Motivo da revogação</label>"
               "<textarea id=\"motivo\" name=\"motivo\" rows=\"4\" maxlength=\"2000\">"
               "</textarea>"
               "<label class=\"aceite\"><input type=\"checkbox\" id=\"confirmacao\" "
               "name=\"confirmacao\" value=\"sim\">Confirmo que desejo revogar o meu "
               "consentimento.</label>"
               "<button type=\"submit\" id=\"revogar\" style=\"background:#a11\">Revogar "
               "consentimento</button></form>")
        .arg(errorBox(error), htmlEscape(numero));
}
}  // namespace

QString message(const QString& title, const QString& text) {
    return shell(title, QStringLiteral("<h1>%1</h1><p id=\"mensagem\">%2</p>")
                            .arg(htmlEscape(title), htmlEscape(text)));
}

// The protocol number is refilled after an error, but the birth date never is; both maxlength
// limits act only in the browser.
QString gate(const QString& numero, const QString& error) {
    return shell(
        QStringLiteral("Assinatura do contrato"),
        QStringLiteral(
            "<h1>Assinatura do contrato</h1>%1"
            "<p>Para ver e assinar o termo, informe o número do protocolo (o número do código QR) "
            "e a data de nascimento do titular.</p>"
            "<form method=\"post\" action=\"/LGPD/assinar/verificar\">"
            "<label for=\"numero_contrato\">Número do protocolo</label>"
            "<input type=\"text\" id=\"numero_contrato\" name=\"numero_contrato\" "
            "inputmode=\"numeric\" autocomplete=\"off\" maxlength=\"15\" value=\"%2\">"
            "<label for=\"data_nascimento\">Data de nascimento do titular</label>"
            "<input type=\"text\" id=\"data_nascimento\" name=\"data_nascimento\" "
            "inputmode=\"numeric\" autocomplete=\"off\" maxlength=\"10\" "
            "placeholder=\"dd/mm/aaaa\">"
            "<button type=\"submit\" id=\"verificar\">Continuar</button></form>")
            .arg(errorBox(error), htmlEscape(numero)));
}

// %1 appears twice in the body, in the heading and in the hidden numero_contrato field, and both
// get the escaped protocol. The hash passed in goes back in termo_sha256 together with the
// drawing. #termo uses pre-wrap, so the line breaks of term.text() show without any br tags. The
// role shown beside the signer depends on term.minor.
QString term(const Contract& contract, const Term& term, const QString& termSha256,
             const QString& error) {
    const QString signerRole =
        term.minor ? QStringLiteral("responsável legal") : QStringLiteral("titular");
    return shell(
        QStringLiteral("Termo %1").arg(contract.protocolo),
        QStringLiteral(
            "<h1>Termo de consentimento — protocolo %1</h1>%2"
            "<div id=\"termo\">%3</div>"
            "<form method=\"post\" action=\"/LGPD/assinar\" id=\"form-assinar\">"
            "<input type=\"hidden\" name=\"numero_contrato\" value=\"%1\">"
            "<input type=\"hidden\" name=\"termo_sha256\" value=\"%4\">"
            "<input type=\"hidden\" name=\"assinatura\" id=\"assinatura\" value=\"\">"
            "<label class=\"aceite\"><input type=\"checkbox\" id=\"consentimento\" "
            "name=\"consentimento\" value=\"sim\">Li o termo acima e dou o meu "
            "consentimento.</label>"
            "<p>Assinante (%5): <b id=\"assinante\">%6</b></p>"
            "<label for=\"quadro\">Desenhe sua assinatura no quadro</label>"
            "<canvas id=\"quadro\"></canvas>"
            "<button type=\"button\" id=\"limpar\" style=\"background:#777\">Limpar</button>"
            "<button type=\"submit\" id=\"assinar\" disabled>Assinar</button></form>"
            "<script>%7</script>")
            .arg(htmlEscape(contract.protocolo), errorBox(error), htmlEscape(term.text()),
                 termSha256, signerRole, htmlEscape(term.signerName),
                 QString::fromLatin1(signatureScript)));
}

// justSigned picks the title and text; the revocation form is appended inside the same main
// element after the link to the signed document.
QString signedDone(const QString& documentAddress, bool justSigned, const QString& numero,
                   const QString& error) {
    const QString title = justSigned ? QStringLiteral("Contrato assinado")
                                     : QStringLiteral("Este contrato já foi assinado");
    const QString text = justSigned ? QStringLiteral(
                                          "Sua assinatura foi registrada. Guarde uma cópia do "
                                          "documento assinado.")
                                    : QStringLiteral(
                                          "Este contrato já foi assinado e não pode ser "
                                          "assinado de novo.");
    return shell(title,
                 QStringLiteral("<h1>%1</h1><p id=\"mensagem\">%2</p>"
                                "<a class=\"botao\" id=\"documento\" href=\"%3\">"
                                "Ver o documento assinado</a>")
                         .arg(htmlEscape(title), htmlEscape(text), htmlEscape(documentAddress)) +
                     revocationForm(numero, error));
}

// The date is formatted as dd/MM/yyyy HH:mm in whatever time spec when already carries; no zone
// conversion happens here. With an empty address the link is left out.
QString revoked(const QString& documentAddress, const QDateTime& when, bool justRevoked) {
    const QString title = QStringLiteral("Consentimento revogado");
    const QString date = when.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    const QString text =
        justRevoked ? QStringLiteral(
                          "Sua revogação foi registrada em %1. O contrato e o documento "
                          "assinado ficam guardados como prova.")
                          .arg(date)
                    : QStringLiteral(
                          "O consentimento deste contrato foi revogado em %1: ele não pode "
                          "mais ser assinado nem revogado de novo.")
                          .arg(date);
    const QString link = documentAddress.isEmpty() ? QString()
                                                   : QStringLiteral(
                                                         "<a class=\"botao\" id=\"documento\" "
                                                         "href=\"%1\">Ver o documento assinado</a>")
                                                         .arg(htmlEscape(documentAddress));
    return shell(title, QStringLiteral("<h1>%1</h1><p id=\"mensagem\">%2</p>%3")
                            .arg(htmlEscape(title), htmlEscape(text), link));
}

// destino and cod_empresa travel back in hidden fields, so the login post can return to the
// document that was asked for; codEmpresa is written as a plain number.
QString documentLogin(const QString& destino, int codEmpresa, const QString& error) {
    return shell(
        QStringLiteral("Entrar"),
        QStringLiteral(
            "<h1>Documento protegido</h1>%1<p>Entre com o seu usuário do Velunor para abrir "
            "este documento.</p><form method=\"post\" action=\"/LGPD/entrar\">"
            "<input type=\"hidden\" name=\"destino\" value=\"%2\">"
            "<input type=\"hidden\" name=\"cod_empresa\" value=\"%3\">"
            "<label for=\"login\">CPF</label><input type=\"text\" id=\"login\" name=\"login\" "
            "placeholder=\"000.000.000-00\">"
            "<label for=\"senha\">Senha</label><input type=\"password\" id=\"senha\" "
            "name=\"senha\"><button type=\"submit\">Entrar</button></form>")
            .arg(errorBox(error), htmlEscape(destino), QString::number(codEmpresa)));
}

}  // namespace assinatura::pages
