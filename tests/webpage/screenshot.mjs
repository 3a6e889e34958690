// The README's picture of the page: a record opened and stepped to move 30, in headless chromium.
//   node tests/webpage/screenshot.mjs OUT.png      (build-web/ built)
import path from 'node:path';
import {ROOT, startServer, launch, close, ready, said, openFile} from './harness.mjs';

const server = await startServer();
const browser = await launch();
try {
  const page = await browser.newPage();
  await page.setViewport({width: 1100, height: 1000});
  await ready(page, server.url);
  await openFile(page, path.join(ROOT, 'tests/data/kif-samples/kfjs-ryuou201409020101.kif'));
  await said(page, '棋譜 117手。開始局面');
  await page.focus('#board [tabindex="0"]');
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.down('Shift');
    await page.keyboard.press('PageDown');
    await page.keyboard.up('Shift');
  }
  await page.waitForSelector('body[data-move="30"]');
  await page.screenshot({path: process.argv[2]});
} finally {
  await close(browser);
  await server.stop();
}
