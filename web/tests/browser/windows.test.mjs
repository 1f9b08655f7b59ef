// Every distinct address that the Windows program opened in its end-to-end tests (under Wine,
// with real and hostile system values) opens a report of its record.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';

import { CAPTURED_ADDRESSES, assertClean, assertReportShows, openSession, recordOf, swapOrigin } from './harness.mjs';

const MAX_ADDRESSES = 10;
const required = process.env.SPECPROBE_REQUIRE_CAPTURED === '1';

/** Up to MAX_ADDRESSES distinct addresses, spread over the sorted list so that runs agree. */
function pickAddresses() {
  const distinct = [...new Set(readFileSync(CAPTURED_ADDRESSES, 'utf8').split('\n').filter(Boolean))].sort();
  if (distinct.length <= MAX_ADDRESSES) return distinct;
  const step = distinct.length / MAX_ADDRESSES;
  return Array.from({ length: MAX_ADDRESSES }, (_, i) => distinct[Math.floor(i * step)]);
}

if (!existsSync(CAPTURED_ADDRESSES)) {
  const why = `${CAPTURED_ADDRESSES} is missing: the Windows end-to-end tests (ctest --preset windows) write it`;
  test('addresses captured from the Windows program', required ? () => assert.fail(why) : { skip: why });
} else {
  describe('addresses captured from the Windows program', () => {
    let session;
    before(async () => { session = await openSession(); });
    after(() => session?.close());

    const addresses = pickAddresses();
    test('the capture file holds addresses', () => assert.ok(addresses.length > 0, `${CAPTURED_ADDRESSES} is empty`));
    for (const [index, address] of addresses.entries()) {
      let record = null;
      try {
        record = recordOf(address);
      } catch {
        // reported by the test below
      }
      const label = (text) => String(text).slice(0, 40).replace(/[^\x20-\x7e]/g, '?');
      test(`#${index + 1}: ${label(record?.cpu)} / ${label(record?.gpu)}`, { timeout: 60_000 }, async () => {
        assert.ok(record, `not a readable record: ${address}`);
        const load = await session.load(swapOrigin(address, session.origin));
        await assertReportShows(load, record);
        await assertClean(load);
        await load.close();
      });
    }
  });
}
