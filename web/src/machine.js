// From a record (and what the user changed on the page) to the figures the estimate uses,
// with where each figure comes from; and the page address that carries those changes.

import { findAdapter } from './adapters.js';

/** @typedef {import('./record.js').MachineRecord} MachineRecord */
/** @typedef {import('./adapters.js').AdapterRow} AdapterRow */
/** @typedef {import('./estimate.js').Machine} Machine */

/**
 * @typedef {object} MemoryRule
 * @property {string} pattern regular expression, matched against the processor name ignoring case
 * @property {number} bandwidth_gbps
 * @property {string} memory
 */

/**
 * @typedef {object} MemoryTable
 * @property {{ bandwidth_gbps: number, memory: string }} default
 * @property {MemoryRule[]} rules
 */

/** Context lengths the page offers, in tokens. */
export const CONTEXT_CHOICES = [2048, 4096, 8192, 16384, 32768, 65536, 131072, 262144, 1048576];
export const DEFAULT_CONTEXT = 8192;
/** Bandwidth assumed for a graphics adapter the user adds to a machine that reported none. */
export const ASSUMED_GPU_BANDWIDTH = 300;

/**
 * The query keys of the what-if values, with the range a value must lie in to be used.
 * @type {ReadonlyArray<{ key: keyof Overrides, min: number, max: number, integer?: boolean }>}
 */
export const OVERRIDE_KEYS = [
  { key: 'vram', min: 0, max: 4096 },
  { key: 'ram', min: 0, max: 65536 },
  { key: 'gpu_bw', min: 1, max: 100000 },
  { key: 'ram_bw', min: 1, max: 100000 },
  { key: 'ctx', min: 1, max: 1048576, integer: true },
];

/**
 * Values the user set on the page; each absent one means "as measured".
 * @typedef {object} Overrides
 * @property {number} [vram] GiB
 * @property {number} [ram] GiB
 * @property {number} [gpu_bw] GB/s
 * @property {number} [ram_bw] GB/s
 * @property {number} [ctx] tokens
 */

/**
 * Where a figure of the estimate comes from.
 * @typedef {{ kind: 'table', row: AdapterRow } | { kind: 'program' } | { kind: 'assumed' } | { kind: 'user' } | { kind: 'none' }} GpuBandwidthSource
 * @typedef {{ kind: 'rule' | 'default', memory: string } | { kind: 'user' }} RamBandwidthSource
 */

/**
 * @typedef {object} Baseline
 * @property {Machine} machine
 * @property {number} context
 * @property {GpuBandwidthSource} gpuBandwidthSource
 * @property {RamBandwidthSource} ramBandwidthSource
 * @property {AdapterRow | null} adapter the page's table row for the record's adapter
 * @property {number | null} measuredGpuBandwidth the figure the page would use without the user's change
 * @property {number} measuredRamBandwidth
 */

/**
 * The system memory bandwidth assumed for a processor.
 * @param {string} cpu
 * @param {MemoryTable} table
 * @returns {{ bandwidth: number, source: RamBandwidthSource }}
 */
export function assumeRamBandwidth(cpu, table) {
  for (const rule of table.rules) {
    if (new RegExp(rule.pattern, 'i').test(cpu)) {
      return { bandwidth: rule.bandwidth_gbps, source: { kind: 'rule', memory: rule.memory } };
    }
  }
  return { bandwidth: table.default.bandwidth_gbps, source: { kind: 'default', memory: table.default.memory } };
}

/**
 * The figures of the estimate for a record, with the user's changes applied.
 * @param {MachineRecord} record
 * @param {Overrides} overrides
 * @param {ReadonlyArray<AdapterRow>} adapters
 * @param {MemoryTable} memory
 * @returns {Baseline}
 */
export function machineFor(record, overrides, adapters, memory) {
  const adapter = record.gpu === null ? null : findAdapter(record.gpu, record.vram_gb, adapters);
  const vramGb = overrides.vram ?? record.vram_gb;

  /** @type {number | null} */
  let measuredGpuBandwidth = null;
  /** @type {GpuBandwidthSource} */
  let gpuBandwidthSource = { kind: 'none' };
  if (adapter) {
    measuredGpuBandwidth = adapter.bandwidth_gbps;
    gpuBandwidthSource = { kind: 'table', row: adapter };
  } else if (record.bandwidth_gbps !== null) {
    measuredGpuBandwidth = record.bandwidth_gbps;
    gpuBandwidthSource = { kind: 'program' };
  }
  let gpuBandwidth = measuredGpuBandwidth;
  if (overrides.gpu_bw !== undefined) {
    gpuBandwidth = overrides.gpu_bw;
    gpuBandwidthSource = { kind: 'user' };
  } else if (gpuBandwidth === null && vramGb !== null && vramGb > 0) {
    gpuBandwidth = ASSUMED_GPU_BANDWIDTH;
    gpuBandwidthSource = { kind: 'assumed' };
  }

  const assumed = assumeRamBandwidth(record.cpu, memory);
  const ramBandwidth = overrides.ram_bw ?? assumed.bandwidth;
  /** @type {RamBandwidthSource} */
  const ramBandwidthSource = overrides.ram_bw === undefined ? assumed.source : { kind: 'user' };

  return {
    machine: {
      vramGb: vramGb !== null && vramGb > 0 ? vramGb : null,
      gpuBandwidth: vramGb !== null && vramGb > 0 ? gpuBandwidth : null,
      ramGb: overrides.ram ?? record.ram_gb,
      ramBandwidth,
      cpuCores: record.cpu_cores,
      freeDiskGb: record.storage_free_gb,
    },
    context: overrides.ctx ?? DEFAULT_CONTEXT,
    gpuBandwidthSource,
    ramBandwidthSource,
    adapter,
    measuredGpuBandwidth,
    measuredRamBandwidth: assumed.bandwidth,
  };
}

/**
 * The what-if values carried in a page address. A value that is not a plain number in its
 * range is left out: the measured one stands.
 * @param {URLSearchParams} params
 * @returns {Overrides}
 */
export function readOverrides(params) {
  /** @type {Overrides} */
  const overrides = {};
  for (const { key, min, max, integer } of OVERRIDE_KEYS) {
    const text = params.get(key);
    if (text === null || !/^[0-9]+(\.[0-9]+)?$/.test(text)) continue;
    const value = Number(text);
    if (value < min || value > max || (integer && !Number.isInteger(value))) continue;
    overrides[key] = value;
  }
  return overrides;
}

/**
 * The page address query for a record and the user's changes: the record's "spec" exactly as
 * it came, then the changed values.
 * @param {string} spec
 * @param {Overrides} overrides
 * @returns {string} the query, with its leading "?"
 */
export function queryFor(spec, overrides) {
  let query = `?spec=${spec}`;
  for (const { key } of OVERRIDE_KEYS) {
    const value = overrides[key];
    if (value !== undefined) query += `&${key}=${String(value)}`;
  }
  return query;
}
