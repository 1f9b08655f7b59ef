// Which models a machine can run, where, and how fast: the fit and speed model.
//
// Memory needed   = weights + key/value cache at the chosen context + runtime overhead.
// Where it runs   = all in video memory if it fits there; else the layers that fit in video
//                   memory there and the rest in system memory; else system memory alone;
//                   else it does not fit.
// Speed           = generating one token reads every active weight and the cache once, so
//                   time per token = bytes on the GPU / (GPU bandwidth × GPU efficiency)
//                                  + bytes in RAM  / (RAM bandwidth × CPU efficiency).
// All figures are GiB (2^30 bytes) except bandwidths, which are GB/s (10^9 bytes per second).
//
// The second half of this module turns a record, and what the user changed on the page, into
// those figures, with where each comes from.

export const GIB = 2 ** 30;

/** Bytes per cached key or value element: runtimes keep the cache at 16 bits by default. */
export const KV_BYTES_PER_ELEMENT = 2;
/** Compute buffers and the runtime's own allocations beside the weights and the cache. */
export const RUNTIME_OVERHEAD_GIB = 0.8;
/** Video memory the desktop and the driver keep for themselves. */
export const VRAM_RESERVED_GIB = 0.5;
/** System memory the operating system and the programs around keep. */
export const RAM_RESERVED_GIB = 4;
/**
 * Share of the peak memory bandwidth that token generation reaches, and the fixed cost of each
 * layer on the graphics adapter (its kernels start one after another, whatever their size).
 * Calibrated on published llama.cpp runs: an RTX 4090 (1008 GB/s) generates about 760
 * tokens/s with a 1.1B model of 22 layers at Q4_K_M (0.67 GB per token) and an RTX 3090 (936
 * GB/s) about 155 tokens/s with an 8B model at 4 bits (4.7 GB); an RTX 4090 about 100 tokens/s
 * with that model at a 32K context; a Ryzen AI Max iGPU (256 GB/s) 42 tokens/s at Q4_K_M;
 * desktop Ryzen CPUs on dual-channel 3600 MT/s memory 3.4-3.6 tokens/s with Mixtral at 8-bit
 * (80-85 % of the bandwidth). A mixture-of-experts layer starts a router and several experts,
 * about three times the kernels of a dense one. Real runs vary with the runtime and the prompt.
 */
export const GPU_EFFICIENCY = 0.8;
export const GPU_LAYER_SECONDS = 22e-6;
export const MOE_LAYER_FACTOR = 3;
export const CPU_EFFICIENCY = 0.7;
/** Fewer physical cores than this cannot keep the memory busy; speed falls in proportion. */
export const CPU_CORES_FOR_FULL_SPEED = 4;
/** The cache is assumed half full: the average over a conversation that fills the context. */
export const CONTEXT_FILL = 0.5;
/** Below this a reply arrives slower than a person reads. */
export const USABLE_TOKENS_PER_SECOND = 5;
/**
 * The recommended option runs at least at this share of the fastest option's speed: a
 * higher-quality format is not worth a reply that takes more than half as long again.
 */
export const QUALITY_SPEED_TRADE = 2 / 3;

/**
 * @typedef {object} Quantization
 * @property {string} id
 * @property {string} label
 * @property {number} bits nominal bits (4, 5, 6, 8, 16)
 * @property {number} bpw real bits per weight of a whole model file
 * @property {string} description
 */

/**
 * @typedef {object} Model
 * @property {string} id
 * @property {string} name
 * @property {string} maker
 * @property {string} released
 * @property {number} params_b
 * @property {number} active_params_b
 * @property {number} layers
 * @property {number} kv_heads
 * @property {number} head_dim
 * @property {boolean} [kv_latent]
 * @property {number} context
 * @property {number} [full_attention_layers]
 * @property {number} [sliding_window]
 * @property {number} [full_kv_heads] key/value heads of the full-attention layers, where they differ
 * @property {number} [full_head_dim] head size of the full-attention layers, where it differs
 * @property {boolean} [full_kv_shared] the full-attention layers keep one vector for key and value
 * @property {{ label: string, bpw: number }} [native_format]
 * @property {string} licence
 * @property {string} source
 * @property {string} [note]
 */

/**
 * What the estimate knows of the machine: measured values, or the user's own.
 * @typedef {object} Machine
 * @property {number | null} vramGb video memory; null without a graphics adapter
 * @property {number | null} gpuBandwidth GB/s; null without a graphics adapter
 * @property {number} ramGb
 * @property {number} ramBandwidth GB/s
 * @property {number} cpuCores
 * @property {number | null} freeDiskGb null when not measured
 */

/** @typedef {'gpu' | 'split' | 'cpu' | 'none'} Placement */

/**
 * @typedef {object} Option one model in one quantization on this machine
 * @property {string} format label of the quantization
 * @property {number} bits nominal bits, for ordering by quality
 * @property {number} bpw
 * @property {number} downloadGb size of the model file
 * @property {number} kvGb cache at the context used
 * @property {number} needGb weights + cache + overhead
 * @property {number} context context length used (the chosen one, at most the model's own)
 * @property {Placement} placement
 * @property {number} gpuShare share of the model held in video memory (0 to 1)
 * @property {number | null} tokensPerSecond null when it does not fit
 * @property {boolean | null} diskFits null when the free space is not known
 */

/** @typedef {Option & { tokensPerSecond: number }} RunningOption an option that fits and runs */

/**
 * @typedef {object} Verdict
 * @property {Model} model
 * @property {Option[]} options one per quantization, lowest bits first
 * @property {RunningOption | null} best the highest-quality option that runs at a usable speed, else the fastest that runs at all
 * @property {boolean} usable whether the best option reaches the usable speed
 */

/**
 * Bytes of key/value cache for a context of `tokens`.
 * @param {Model} model
 * @param {number} tokens
 */
export function kvCacheBytes(model, tokens) {
  const vectors = model.kv_latent ? 1 : 2;
  const perLayer = vectors * model.kv_heads * model.head_dim * KV_BYTES_PER_ELEMENT;
  const perFullLayer = (model.full_kv_shared ? 1 : vectors)
    * (model.full_kv_heads ?? model.kv_heads) * (model.full_head_dim ?? model.head_dim) * KV_BYTES_PER_ELEMENT;
  const full = model.full_attention_layers ?? model.layers;
  const windowed = model.sliding_window === undefined ? 0 : model.layers - full;
  const windowTokens = Math.min(tokens, model.sliding_window ?? 0);
  return perFullLayer * full * tokens + perLayer * windowed * windowTokens;
}

/**
 * The quantizations a model comes in: its native format alone when it was released low-bit.
 * @param {Model} model
 * @param {ReadonlyArray<Quantization>} quantizations
 * @returns {ReadonlyArray<Quantization>}
 */
export function formatsFor(model, quantizations) {
  if (!model.native_format) return quantizations;
  const { label, bpw } = model.native_format;
  return [{ id: 'native', label, bits: Math.round(bpw), bpw, description: 'the format the model was released in' }];
}

/**
 * @param {number} value
 * @param {number} low
 * @param {number} high
 */
const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

/**
 * One model in one quantization on the machine.
 * @param {Model} model
 * @param {Quantization} quant
 * @param {Machine} machine
 * @param {number} context chosen context length in tokens
 * @returns {Option}
 */
export function estimateOption(model, quant, machine, context) {
  const tokens = Math.max(1, Math.min(context, model.context));
  const weights = (model.params_b * 1e9 * quant.bpw) / 8;
  const active = (model.active_params_b * 1e9 * quant.bpw) / 8;
  const kv = kvCacheBytes(model, tokens);
  const need = weights + kv + RUNTIME_OVERHEAD_GIB * GIB;

  const vram = machine.vramGb !== null && machine.gpuBandwidth !== null && machine.gpuBandwidth > 0
    ? Math.max(0, machine.vramGb - VRAM_RESERVED_GIB) * GIB
    : 0;
  const ram = Math.max(0, machine.ramGb - RAM_RESERVED_GIB) * GIB;

  /** @type {Placement} */
  let placement;
  let gpuShare = 0;
  if (vram > 0 && need <= vram) {
    placement = 'gpu';
    gpuShare = 1;
  } else {
    // Layers go to video memory as far as it holds them after the overhead, each with its part
    // of the cache; the rest stays in system memory.
    const onGpu = clamp(vram - RUNTIME_OVERHEAD_GIB * GIB, 0, weights + kv);
    const inRam = weights + kv - onGpu;
    if (inRam > ram) {
      placement = 'none';
    } else {
      gpuShare = onGpu / (weights + kv);
      placement = gpuShare > 0 ? 'split' : 'cpu';
    }
  }

  let tokensPerSecond = null;
  if (placement !== 'none') {
    const perToken = active + kv * CONTEXT_FILL;
    const cpuSpeed = machine.ramBandwidth * 1e9 * CPU_EFFICIENCY * Math.min(1, Math.max(1, machine.cpuCores) / CPU_CORES_FOR_FULL_SPEED);
    const gpuSpeed = (machine.gpuBandwidth ?? 0) * 1e9 * GPU_EFFICIENCY;
    const layerSeconds = GPU_LAYER_SECONDS * (model.active_params_b < model.params_b ? MOE_LAYER_FACTOR : 1);
    const seconds = (gpuShare > 0 ? (perToken * gpuShare) / gpuSpeed + model.layers * gpuShare * layerSeconds : 0)
      + (gpuShare < 1 ? (perToken * (1 - gpuShare)) / cpuSpeed : 0);
    tokensPerSecond = seconds > 0 && Number.isFinite(seconds) ? 1 / seconds : null;
    if (tokensPerSecond === null) placement = 'none';
  }

  return {
    format: quant.label,
    bits: quant.bits,
    bpw: quant.bpw,
    downloadGb: weights / GIB,
    kvGb: kv / GIB,
    needGb: need / GIB,
    context: tokens,
    placement,
    gpuShare,
    tokensPerSecond,
    diskFits: machine.freeDiskGb === null ? null : weights / GIB <= machine.freeDiskGb,
  };
}

/**
 * Every quantization of a model on the machine, and the one to recommend.
 * @param {Model} model
 * @param {ReadonlyArray<Quantization>} quantizations lowest bits first
 * @param {Machine} machine
 * @param {number} context
 * @returns {Verdict}
 */
export function judgeModel(model, quantizations, machine, context) {
  const options = formatsFor(model, quantizations).map((q) => estimateOption(model, q, machine, context));
  const runs = /** @type {RunningOption[]} */ (options.filter((o) => o.tokensPerSecond !== null));
  const fastest = runs.reduce((/** @type {RunningOption | null} */ a, b) => (a === null || b.tokensPerSecond > a.tokensPerSecond ? b : a), null);
  if (fastest === null) return { model, options, best: null, usable: false };
  if (fastest.tokensPerSecond < USABLE_TOKENS_PER_SECOND) return { model, options, best: fastest, usable: false };
  const floor = Math.max(USABLE_TOKENS_PER_SECOND, fastest.tokensPerSecond * QUALITY_SPEED_TRADE);
  const best = runs.filter((o) => o.tokensPerSecond >= floor).reduce((a, b) => (b.bpw > a.bpw ? b : a));
  return { model, options, best, usable: true };
}

/**
 * @typedef {object} Summary
 * @property {number} total models judged
 * @property {number} usable models that run at a usable speed
 * @property {number} onGpu of those, models whose best option is held in video memory whole
 * @property {number} runs models that run at all
 * @property {Verdict | null} largest the model with the most parameters among the usable ones
 */

/**
 * @param {ReadonlyArray<Verdict>} verdicts
 * @returns {Summary}
 */
export function summarize(verdicts) {
  const usable = verdicts.filter((v) => v.usable);
  return {
    total: verdicts.length,
    usable: usable.length,
    onGpu: usable.filter((v) => v.best?.placement === 'gpu').length,
    runs: verdicts.filter((v) => v.best !== null).length,
    largest: usable.reduce((/** @type {Verdict | null} */ a, b) => (a === null || b.model.params_b > a.model.params_b ? b : a), null),
  };
}

/**
 * @param {ReadonlyArray<Model>} models
 * @param {ReadonlyArray<Quantization>} quantizations
 * @param {Machine} machine
 * @param {number} context
 * @returns {Verdict[]}
 */
export function judgeAll(models, quantizations, machine, context) {
  const sorted = [...quantizations].sort((a, b) => a.bpw - b.bpw);
  return models.map((model) => judgeModel(model, sorted, machine, context));
}

// ---- The machine's figures: from a record and the user's changes, and back into an address ----

// Recognising a graphics adapter by its name, to use its published memory bandwidth.
//
// Names come as drivers spell them ("NVIDIA GeForce RTX 4060 Laptop GPU", "AMD Radeon(TM) 780M
// Graphics", "Intel(R) Arc(TM) A770 Graphics"). Both the name and a table row's match text are
// reduced to words: lower case, trade marks dropped, every other character a separator, and a
// break between digits and letters ("7900XTX" reads "7900 xtx"). A row matches when its words
// stand together in the name; the row with the most words wins, so "rtx 4060 laptop" beats
// "rtx 4060". A row may hold only for a range of video memory, for models sold with memory of
// different speed under one name.

/**
 * @typedef {object} AdapterRow
 * @property {string} match
 * @property {string} name
 * @property {string} vendor
 * @property {string} kind
 * @property {number} bandwidth_gbps
 * @property {number} [vram_min_gb]
 * @property {number} [vram_max_gb]
 * @property {string} source
 * @property {string} [note]
 */

/**
 * @param {string} text
 * @returns {string} the words, separated by single spaces
 */
export function adapterWords(text) {
  return text
    .toLowerCase()
    .replace(/\(r\)|\(tm\)|[®™]/g, ' ')
    .replace(/[^a-z0-9]+/g, ' ')
    .replace(/([0-9])([a-z])/g, '$1 $2')
    .replace(/([a-z])([0-9])/g, '$1 $2')
    .trim();
}

/**
 * @typedef {object} PreparedRow
 * @property {AdapterRow} row
 * @property {string} words
 * @property {number} count
 */

/** @type {WeakMap<ReadonlyArray<AdapterRow>, PreparedRow[]>} */
const prepared = new WeakMap();

/** @param {ReadonlyArray<AdapterRow>} rows */
function prepare(rows) {
  let list = prepared.get(rows);
  if (!list) {
    list = rows.map((row) => {
      const words = adapterWords(row.match);
      return { row, words: ` ${words} `, count: words === '' ? 0 : words.split(' ').length };
    });
    prepared.set(rows, list);
  }
  return list;
}

/**
 * The table row for an adapter name, or null when the table does not know it.
 * @param {string} name
 * @param {number | null} vramGb the adapter's video memory, for rows that depend on it
 * @param {ReadonlyArray<AdapterRow>} rows
 * @returns {AdapterRow | null}
 */
export function findAdapter(name, vramGb, rows) {
  const words = ` ${adapterWords(name)} `;
  /** @type {PreparedRow | null} */
  let best = null;
  for (const candidate of prepare(rows)) {
    if (candidate.count === 0 || (best && candidate.count <= best.count)) continue;
    if (!words.includes(candidate.words)) continue;
    const { vram_min_gb: min, vram_max_gb: max } = candidate.row;
    if (min !== undefined && (vramGb === null || vramGb < min)) continue;
    if (max !== undefined && (vramGb === null || vramGb > max)) continue;
    best = candidate;
  }
  return best ? best.row : null;
}

/** @typedef {import('./record.js').MachineRecord} MachineRecord */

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
 * Whether a what-if value lies in its key's range, and is whole where it must be.
 * @param {(typeof OVERRIDE_KEYS)[number]} range
 * @param {number} value
 */
export function fitsRange({ min, max, integer }, value) {
  return Number.isFinite(value) && value >= min && value <= max && (!integer || Number.isInteger(value));
}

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
  // Video memory of 0 (measured or set) means no adapter for the estimate.
  const hasVram = vramGb !== null && vramGb > 0;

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
  } else if (gpuBandwidth === null && hasVram) {
    gpuBandwidth = ASSUMED_GPU_BANDWIDTH;
    gpuBandwidthSource = { kind: 'assumed' };
  }

  const assumed = assumeRamBandwidth(record.cpu, memory);
  const ramBandwidth = overrides.ram_bw ?? assumed.bandwidth;
  /** @type {RamBandwidthSource} */
  const ramBandwidthSource = overrides.ram_bw === undefined ? assumed.source : { kind: 'user' };

  return {
    machine: {
      vramGb: hasVram ? vramGb : null,
      gpuBandwidth: hasVram ? gpuBandwidth : null,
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
  for (const range of OVERRIDE_KEYS) {
    const text = params.get(range.key);
    if (text === null || !/^[0-9]+(\.[0-9]+)?$/.test(text)) continue;
    const value = Number(text);
    if (fitsRange(range, value)) overrides[range.key] = value;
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
