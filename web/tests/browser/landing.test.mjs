// Without a record in the address, both entry addresses end on the landing state.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { assertClean, openSession, reportTraces } from './harness.mjs';

let session;
before(async () => { session = await openSession(); });
after(() => session?.close());

for (const address of ['/', '/my-pc', '/my-pc?vram=24&ctx=8192']) {
  test(`${address} shows the landing state`, async () => {
    const load = await session.load(address);
    assert.equal(load.state, 'landing');
    const traces = await reportTraces(load.page);
    assert.equal(traces.machineValues, 0, 'no machine values');
    assert.equal(traces.verdictRows, 0, 'no verdict');
    assert.equal(traces.errorVisible, false, 'no error');
    await assertClean(load);
    await load.close();
  });
}
