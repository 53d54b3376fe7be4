/*
 * Builds a modal dialog that collects the channel, taken from lgpd::staffChannels, and a reason
 * for revoking a contract's consent. Revogar accepts only when the trimmed reason is non-empty and
 * within lgpd::maxMotivoLength; Cancelar and Escape reject. After acceptance the caller reads
 * canal() and motivo(); nothing is revoked here.
 */
#include "contracts/U_Revogacao.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "lgpd/Revocation.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/MaskEdit.h"
#include "platform/Named.h"

TFrm_Revogacao::TFrm_Revogacao(QWidget* owner, const QString& contrato) : platform::Form(owner) {
    setObjectName(QStringLiteral("Frm_Revogacao"));
    setWindowTitle(QStringLiteral("Revogar Consentimento"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Key preview lets FormKeyPress see Escape before the focused control, even while the reason
    // box has focus.
    setKeyPreview(true);

    Lb_Contrato = platform::label(this, "Lb_Contrato", contrato);
    Lb_Contrato->setWordWrap(true);
    Lb_Canal = platform::label(this, "Lb_Canal", QStringLiteral("Canal do pedido:"));
    Cb_Canal = platform::named(new QComboBox(this), "Cb_Canal");
    Cb_Canal->addItems(lgpd::staffChannels());
    Lb_Motivo = platform::label(this, "Lb_Motivo", QStringLiteral("Motivo:"));
    Mm_Motivo = platform::named(new QPlainTextEdit(this), "Mm_Motivo");
    // Tab leaves the reason box instead of inserting a tab, so the tab order set below works.
    Mm_Motivo->setTabChangesFocus(true);
    Btn_Revogar = platform::pushButton(this, "Btn_Revogar", QStringLiteral("&Revogar"));
    Btn_Cancelar = platform::pushButton(this, "Btn_Cancelar", QStringLiteral("&Cancelar"));
    platform::markAsCancelButton(Btn_Cancelar);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Lb_Contrato);
    layout->addWidget(Lb_Canal);
    layout->addWidget(Cb_Canal);
    layout->addWidget(Lb_Motivo);
    layout->addWidget(Mm_Motivo, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(Btn_Revogar);
    bar->addWidget(Btn_Cancelar);
    layout->addLayout(bar);
    setTabOrder(Cb_Canal, Mm_Motivo);
    setTabOrder(Mm_Motivo, Btn_Revogar);
    setTabOrder(Btn_Revogar, Btn_Cancelar);
    resize(420, 260);

    platform::connectGuarded(Btn_Revogar, &QPushButton::clicked, this,
                             &TFrm_Revogacao::Btn_RevogarClick);
    connect(Btn_Cancelar, &QPushButton::clicked, this, &QDialog::reject);
    Cb_Canal->setFocus();
}

QString TFrm_Revogacao::canal() const {
    return Cb_Canal->currentText();
}

QString TFrm_Revogacao::motivo() const {
    // Trimmed, so a reason of only spaces counts as empty, and the length limit applies to the
    // trimmed text.
    return Mm_Motivo->toPlainText().trimmed();
}

void TFrm_Revogacao::Btn_RevogarClick() {
    if (motivo().isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Informe o motivo da revogação!"));
        Mm_Motivo->setFocus();
        return;
    }
    // size() counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts
    // as two.
    if (motivo().size() > lgpd::maxMotivoLength) {
        platform::Dialogs::message(QStringLiteral("O motivo passa de %1 caracteres: resuma-o.")
                                       .arg(lgpd::maxMotivoLength));
        Mm_Motivo->setFocus();
        return;
    }
    accept();
}

bool TFrm_Revogacao::FormKeyPress(QKeyEvent* event) {
    // Other keys return false and go on to the focused control.
    if (event->key() != Qt::Key_Escape)
        return false;
    reject();
    return true;
}
