// Signs a contract in headless Chromium on a phone-sized page, as its client would, then
// revokes the consent on the same page:
//   node signing.mjs SIGNING_ADDRESS WRONG_DATE RIGHT_DATE CLIENT_NAME [SCREENSHOT_DIR]
// Prints one JSON line with what it saw; exits non-zero at the first thing that is wrong.
import { chromium } from 'playwright-core';

const [address, wrongDate, rightDate, clientName, shots] = process.argv.slice(2);
const fail = (message) => {
  throw new Error(message);
};
const check = (condition, message) => condition || fail(message);

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
  // Tests run as root in CI, where Chromium's sandbox cannot start.
  args: ['--no-sandbox'],
});
try {
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 },
    deviceScaleFactor: 2,
    userAgent: 'Mozilla/5.0 (Linux; Android 14) VelunorBrowserTest',
    locale: 'pt-BR',
  });
  const page = await context.newPage();
  await page.goto(address);
  const numero = new URL(address).searchParams.get('numero_contrato');
  check((await page.inputValue('#numero_contrato')) === numero, 'protocol number not filled in');
  check(!(await page.content()).includes(clientName), 'the gate shows personal data');

  await page.fill('#data_nascimento', wrongDate);
  await Promise.all([page.waitForNavigation(), page.click('#verificar')]);
  const refusal = await page.textContent('#erro');
  check(refusal.includes('não confere'), `wrong date not refused: ${refusal}`);
  check(!(await page.content()).includes(clientName), 'a wrong date shows personal data');
  if (shots) await page.screenshot({ path: `${shots}/signing-refused.png` });

  await page.fill('#data_nascimento', rightDate);
  await Promise.all([page.waitForNavigation(), page.click('#verificar')]);
  const term = await page.textContent('#termo');
  check(term.includes(clientName), 'the term does not name the client');
  check(await page.isDisabled('#assinar'), 'signing allowed before drawing and ticking');

  const box = await page.locator('#quadro').boundingBox();
  await page.mouse.move(box.x + 30, box.y + box.height * 0.7);
  await page.mouse.down();
  for (let i = 1; i <= 24; i++)
    await page.mouse.move(box.x + 30 + i * 11, box.y + box.height * (0.7 - 0.4 * Math.sin(i / 3)));
  await page.mouse.up();
  await page.check('#consentimento');
  check(await page.isEnabled('#assinar'), 'signing not allowed after drawing and ticking');
  if (shots) {
    await page.locator('#quadro').scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${shots}/signing-page.png` });
  }

  await Promise.all([page.waitForNavigation(), page.click('#assinar')]);
  check((await page.textContent('#mensagem')).includes('Sua assinatura foi registrada'),
        'no confirmation after signing');
  const documentPath = await page.getAttribute('#documento', 'href');
  const document = await page.request.get(new URL(documentPath, address).href);
  const bytes = await document.body();
  check(document.status() === 200 && bytes.subarray(0, 5).toString() === '%PDF-',
        `the signer cannot open the signed document: ${document.status()}`);
  await page.fill('#motivo', 'Não quero mais receber contato');
  await page.check('#confirmacao');
  if (shots) {
    await page.locator('#revogar').scrollIntoViewIfNeeded();
    await page.screenshot({ path: `${shots}/revocation-page.png` });
  }
  await Promise.all([page.waitForNavigation(), page.click('#revogar')]);
  check((await page.textContent('#mensagem')).includes('Sua revogação foi registrada'),
        'no confirmation after revoking');
  console.log(JSON.stringify({ signed: true, revoked: true, document: documentPath,
                               bytes: bytes.length }));
} finally {
  await browser.close();
}
