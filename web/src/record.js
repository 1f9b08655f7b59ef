// Reading the machine record out of a report link: base64url text -> UTF-8 bytes -> JSON ->
// a checked record. Every step refuses what a genuine link never holds and says why, so the
// page either shows a whole record or one clear message, never half of one.

import { JsonSyntaxError, parseStrictJson } from './json.js';

/**
 * The record as specprobe writes it; key order is the program's.
 * @typedef {object} MachineRecord
 * @property {string} cpu
 * @property {number} cpu_cores
 * @property {number} cpu_threads
 * @property {boolean} cpu_avx2
 * @property {boolean} cpu_avx512
 * @property {number} ram_gb
 * @property {string | null} gpu
 * @property {number | null} vram_gb
 * @property {string} os
 * @property {string | null} chip
 * @property {number | null} bandwidth_gbps
 * @property {number | null} storage_total_gb
 * @property {number | null} storage_free_gb
 * @property {string | null} storage_type
 */

/** @typedef {'text' | 'optional text' | 'u32' | 'boolean' | 'optional number'} FieldType */

/** @type {ReadonlyArray<readonly [keyof MachineRecord, FieldType]>} */
export const RECORD_FIELDS = [
  ['cpu', 'text'],
  ['cpu_cores', 'u32'],
  ['cpu_threads', 'u32'],
  ['cpu_avx2', 'boolean'],
  ['cpu_avx512', 'boolean'],
  ['ram_gb', 'u32'],
  ['gpu', 'optional text'],
  ['vram_gb', 'optional number'],
  ['os', 'text'],
  ['chip', 'optional text'],
  ['bandwidth_gbps', 'optional number'],
  ['storage_total_gb', 'optional number'],
  ['storage_free_gb', 'optional number'],
  ['storage_type', 'optional text'],
];

/** @type {ReadonlyArray<keyof MachineRecord>} */
export const RECORD_KEYS = RECORD_FIELDS.map(([key]) => key);

/** Fields that a probe fills together or leaves empty together. */
export const FIELD_GROUPS = [
  { name: 'graphics adapter', keys: /** @type {const} */ (['gpu', 'vram_gb', 'bandwidth_gbps']) },
  { name: 'drive', keys: /** @type {const} */ (['storage_total_gb', 'storage_free_gb', 'storage_type']) },
];

/** Largest JSON text accepted, in bytes; a genuine record is well under one KiB. */
export const MAX_RECORD_BYTES = 16 * 1024;
const MAX_ENCODED_LENGTH = Math.ceil(MAX_RECORD_BYTES / 3) * 4;

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const SEXTET = new Int8Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) SEXTET[ALPHABET.charCodeAt(i)] = i;

export class RecordError extends Error {
  /** @param {string} message what is wrong with the link, for a person */
  constructor(message) {
    super(message);
    this.name = 'RecordError';
  }
}

/**
 * Decodes base64url text (RFC 4648 section 5). "=" padding may be kept, as the program does, or
 * left off; anything else is refused: other characters, padding that is too long or in the
 * middle, a length no encoder gives, or unused low bits that are not zero.
 * @param {string} text
 * @returns {Uint8Array}
 * @throws {RecordError}
 */
export function decodeBase64Url(text) {
  let end = text.length;
  while (end > 0 && text[end - 1] === '=') end--;
  const padding = text.length - end;
  for (let i = 0; i < end; i++) {
    const c = text.charCodeAt(i);
    if (c >= 128 || SEXTET[c] < 0) {
      if (c === 0x3d) throw new RecordError('The "=" padding of the record stands in the middle of it.');
      throw new RecordError(`The record holds a character that base64url text never has (at position ${i + 1}).`);
    }
  }
  if (end % 4 === 1) throw new RecordError('The record is cut short: its base64url text has a length no encoder writes.');
  if (padding > 0 && (padding > 2 || text.length % 4 !== 0)) {
    throw new RecordError('The "=" padding at the end of the record is wrong.');
  }
  const bytes = new Uint8Array(Math.floor((end * 3) / 4));
  let out = 0;
  let bits = 0;
  let count = 0;
  for (let i = 0; i < end; i++) {
    bits = (bits << 6) | SEXTET[text.charCodeAt(i)];
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes[out++] = (bits >> count) & 0xff;
    }
  }
  if ((bits & ((1 << count) - 1)) !== 0) {
    throw new RecordError('The end of the record is damaged: its last base64url character does not fit.');
  }
  return bytes;
}

const UTF8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });

/**
 * Checks one field's value against its type.
 * @param {FieldType} type
 * @param {unknown} value
 * @returns {string | null} the expected form when the value does not match
 */
function typeProblem(type, value) {
  switch (type) {
    case 'text':
      return typeof value === 'string' ? null : 'a text';
    case 'optional text':
      return value === null || typeof value === 'string' ? null : 'a text or null';
    case 'boolean':
      return typeof value === 'boolean' ? null : 'true or false';
    case 'u32':
      return Number.isInteger(value) && /** @type {number} */ (value) >= 0 && /** @type {number} */ (value) <= 0xffffffff
        ? null
        : 'a whole number from 0 to 4294967295';
    case 'optional number':
      return value === null || (typeof value === 'number' && Number.isFinite(value) && value >= 0)
        ? null
        : 'a number of zero or more, or null';
  }
}

/**
 * Checks a parsed JSON value against the record's schema and copies the fourteen fields out.
 * Keys the record does not have are ignored.
 * @param {unknown} value
 * @returns {MachineRecord}
 * @throws {RecordError}
 */
export function validateRecord(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new RecordError('The link does not hold a record: its JSON is not an object.');
  }
  const source = /** @type {Record<string, unknown>} */ (value);
  /** @type {Record<string, unknown>} */
  const record = {};
  for (const [key, type] of RECORD_FIELDS) {
    if (!Object.hasOwn(source, key)) throw new RecordError(`The record has no "${key}" value.`);
    const problem = typeProblem(type, source[key]);
    if (problem) throw new RecordError(`The record's "${key}" value should be ${problem}.`);
    record[key] = source[key];
  }
  for (const group of FIELD_GROUPS) {
    const empty = group.keys.filter((key) => record[key] === null);
    if (empty.length > 0 && empty.length < group.keys.length) {
      throw new RecordError(`The record's ${group.name} values are incomplete: ${empty.map((k) => `"${k}"`).join(', ')} ${empty.length === 1 ? 'is' : 'are'} empty while the others are set.`);
    }
  }
  return /** @type {MachineRecord} */ (Object.freeze(record));
}

/**
 * The whole way from the text of the "spec" query value to a checked record.
 * @param {string} spec
 * @returns {MachineRecord}
 * @throws {RecordError}
 */
export function readRecord(spec) {
  if (spec.length === 0) throw new RecordError('The link holds an empty record.');
  if (spec.length > MAX_ENCODED_LENGTH) {
    throw new RecordError(`The record is larger than ${MAX_RECORD_BYTES / 1024} KiB; a genuine one is far smaller.`);
  }
  const bytes = decodeBase64Url(spec);
  if (bytes.length > MAX_RECORD_BYTES) {
    throw new RecordError(`The record is larger than ${MAX_RECORD_BYTES / 1024} KiB; a genuine one is far smaller.`);
  }
  let text;
  try {
    text = UTF8.decode(bytes);
  } catch {
    throw new RecordError('The record is not valid UTF-8 text.');
  }
  let value;
  try {
    value = parseStrictJson(text);
  } catch (error) {
    if (error instanceof JsonSyntaxError) throw new RecordError(`The record is not valid JSON: ${error.reason}.`);
    throw error;
  }
  return validateRecord(value);
}

/**
 * Finds the record in a page address's query. Without a "spec" value the result is null;
 * two of them are refused, since which one is meant cannot be known.
 * @param {URLSearchParams} params
 * @returns {MachineRecord | null}
 * @throws {RecordError}
 */
export function recordFromQuery(params) {
  const specs = params.getAll('spec');
  if (specs.length === 0) return null;
  if (specs.length > 1) throw new RecordError('The link holds more than one record.');
  return readRecord(specs[0]);
}
