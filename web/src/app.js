// The report page: reads the record from the address, loads the catalog and draws the verdict;
// the what-if form redraws it and keeps the address in step.

import { byId, fill, h } from './dom.js';
import { judgeAll, summarize } from './estimate.js';
import { formatContext } from './format.js';
import {
  CONTEXT_CHOICES, DEFAULT_CONTEXT, OVERRIDE_KEYS, machineFor, queryFor, readOverrides,
} from './machine.js';
import { RecordError, recordFromQuery } from './record.js';
import {
  renderBandwidthNote, renderChart, renderMachine, renderMethod, renderModels, renderSummary, renderWarnings,
} from './view.js';

/** @typedef {import('./record.js').MachineRecord} MachineRecord */
/** @typedef {import('./machine.js').Overrides} Overrides */
/** @typedef {import('./machine.js').MemoryTable} MemoryTable */

/**
 * @typedef {object} Catalog
 * @property {import('./estimate.js').Model[]} models
 * @property {import('./estimate.js').Quantization[]} quantizations
 * @property {import('./adapters.js').AdapterRow[]} adapters
 * @property {MemoryTable} memory
 */

/** @param {'landing' | 'error' | 'report'} state */
function show(state) {
  for (const id of ['landing', 'error', 'report']) byId(id).hidden = id !== state;
  document.documentElement.dataset.state = state;
}

/** @param {string} message */
function showError(message) {
  fill(byId('error-message'), message);
  document.title = 'Report link cannot be read';
  show('error');
}

/**
 * @param {string} path
 * @returns {Promise<any>}
 */
async function fetchJson(path) {
  const response = await fetch(path);
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return response.json();
}

/** @returns {Promise<Catalog>} */
async function loadCatalog() {
  const [models, quantizations, adapters, memory] = await Promise.all([
    fetchJson('/data/models.json'),
    fetchJson('/data/quantizations.json'),
    fetchJson('/data/adapters.json'),
    fetchJson('/data/memory.json'),
  ]);
  return { models: models.models, quantizations: quantizations.quantizations, adapters: adapters.adapters, memory };
}

/** The form's inputs by query key. */
const INPUTS = /** @type {const} */ ({ vram: 'vram', ram: 'ram', gpu_bw: 'gpu-bandwidth', ram_bw: 'ram-bandwidth' });

/**
 * @param {keyof typeof INPUTS} key
 * @returns {HTMLInputElement}
 */
const input = (key) => /** @type {HTMLInputElement} */ (byId(INPUTS[key]));

/**
 * Shows a figure in an input the way a person would type it.
 * @param {number | null} value
 */
const inputText = (value) => (value === null ? '' : String(Number(value.toPrecision(6))));

/**
 * @param {MachineRecord} record
 * @param {string} spec
 * @param {Catalog} catalog
 * @param {Overrides} initial
 */
function startReport(record, spec, catalog, initial) {
  let overrides = { ...initial };
  const contextSelect = /** @type {HTMLSelectElement} */ (byId('context'));
  fill(contextSelect, CONTEXT_CHOICES.map((tokens) => h('option', { value: String(tokens) }, `${formatContext(tokens)} (${tokens.toLocaleString('en-US')})`)));

  renderMachine(record);
  renderMethod(catalog.quantizations);

  const measured = machineFor(record, {}, catalog.adapters, catalog.memory);
  /** @type {Record<keyof typeof INPUTS, number | null>} */
  const measuredValues = {
    vram: record.vram_gb,
    ram: record.ram_gb,
    gpu_bw: measured.measuredGpuBandwidth,
    ram_bw: measured.measuredRamBandwidth,
  };

  const fillInputs = () => {
    for (const key of /** @type {(keyof typeof INPUTS)[]} */ (Object.keys(INPUTS))) {
      const element = input(key);
      element.value = inputText(overrides[key] ?? measuredValues[key]);
      element.removeAttribute('aria-invalid');
      element.placeholder = measuredValues[key] === null ? 'none' : '';
    }
    const context = overrides.ctx ?? DEFAULT_CONTEXT;
    if (!CONTEXT_CHOICES.includes(context)) {
      contextSelect.append(h('option', { value: String(context) }, `${formatContext(context)} (${context.toLocaleString('en-US')})`));
    }
    contextSelect.value = String(context);
  };

  const draw = () => {
    const baseline = machineFor(record, overrides, catalog.adapters, catalog.memory);
    const verdicts = judgeAll(catalog.models, catalog.quantizations, baseline.machine, baseline.context);
    renderWarnings(record, baseline);
    renderBandwidthNote(baseline);
    renderSummary(summarize(verdicts), baseline.context);
    renderChart(verdicts);
    renderModels(verdicts, baseline.context);
  };

  const update = () => {
    history.replaceState(null, '', `${location.pathname}${queryFor(spec, overrides)}`);
    draw();
  };

  const form = byId('what-if-form');
  form.addEventListener('input', (event) => {
    const target = /** @type {HTMLInputElement | HTMLSelectElement} */ (event.target);
    const spec = OVERRIDE_KEYS.find(({ key }) => key === target.name);
    if (!spec) return;
    const key = spec.key;
    const text = target.value.trim();
    const value = Number(text);
    const valid = text !== '' && Number.isFinite(value) && value >= spec.min && value <= spec.max;
    if (text !== '' && !valid) {
      target.setAttribute('aria-invalid', 'true');
      return;
    }
    target.removeAttribute('aria-invalid');
    const fallback = key === 'ctx' ? DEFAULT_CONTEXT : measuredValues[key];
    if (!valid || value === fallback) {
      delete overrides[key];
    } else {
      overrides[key] = value;
    }
    update();
  });
  form.addEventListener('submit', (event) => event.preventDefault());
  byId('reset').addEventListener('click', () => {
    overrides = {};
    fillInputs();
    update();
  });

  fillInputs();
  draw();
}

async function main() {
  const params = new URLSearchParams(location.search);
  let record;
  try {
    record = recordFromQuery(params);
  } catch (error) {
    if (error instanceof RecordError) {
      showError(error.message);
      return;
    }
    throw error;
  }
  if (record === null) {
    show('landing');
    return;
  }
  let catalog;
  try {
    catalog = await loadCatalog();
  } catch {
    showError('The page could not load its model catalog. Reload it in a moment; the link itself is fine.');
    return;
  }
  startReport(record, /** @type {string} */ (params.get('spec')), catalog, readOverrides(params));
  show('report');
  performance.mark('verdict-drawn');
}

main();
