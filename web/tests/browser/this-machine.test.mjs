// The native program's address for this machine opens a report that shows every value of the
// record as the page's formatter gives it, and draws the verdict.
import { after, before, test } from 'node:test';

import { assertClean, assertReportShows, openSession, recordOf, swapOrigin, thisMachineAddress } from './harness.mjs';

let session;
before(async () => { session = await openSession(); });
after(() => session?.close());

test('this machine\'s address opens its report', async () => {
  const address = thisMachineAddress();
  const load = await session.load(swapOrigin(address, session.origin));
  await assertReportShows(load, recordOf(address));
  await assertClean(load);
  await load.close();
});
