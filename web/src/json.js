// A strict JSON reader for text that anyone can put in a link. Unlike JSON.parse it refuses a
// key that appears twice in one object (JSON.parse keeps the last one silently, so two readers
// could see two different records), numbers that overflow to infinity, and nesting deeper than
// MAX_JSON_DEPTH. Objects come back with a null prototype, so keys such as "__proto__" and
// "constructor" are plain data.

export const MAX_JSON_DEPTH = 64;

/** @typedef {null | boolean | number | string | unknown[] | JsonObject} JsonValue */
/** @typedef {{ [key: string]: unknown }} JsonObject */

export class JsonSyntaxError extends Error {
  /**
   * @param {string} reason what is wrong, in words for a person
   * @param {number} offset position in the text (UTF-16 code units)
   */
  constructor(reason, offset) {
    super(`${reason} (at character ${offset + 1})`);
    this.name = 'JsonSyntaxError';
    this.reason = reason;
    this.offset = offset;
  }
}

const NUMBER = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;
const PLAIN_RUN = /[^"\\\u0000-\u001f]*/y;
const HEX4 = /^[0-9a-fA-F]{4}$/;
/** @type {Record<string, string>} */
const ESCAPES = { '"': '"', '\\': '\\', '/': '/', b: '\b', f: '\f', n: '\n', r: '\r', t: '\t' };

/**
 * Parses one JSON text (RFC 8259) with the extra refusals described above.
 * @param {string} text
 * @returns {JsonValue}
 * @throws {JsonSyntaxError}
 */
export function parseStrictJson(text) {
  let pos = 0;

  const fail = (/** @type {string} */ reason, at = pos) => {
    throw new JsonSyntaxError(reason, at);
  };

  const skipSpace = () => {
    while (pos < text.length) {
      const c = text.charCodeAt(pos);
      if (c !== 0x20 && c !== 0x09 && c !== 0x0a && c !== 0x0d) break;
      pos++;
    }
  };

  const readString = () => {
    pos++; // opening quote
    let out = '';
    for (;;) {
      PLAIN_RUN.lastIndex = pos;
      const run = /** @type {RegExpExecArray} */ (PLAIN_RUN.exec(text))[0];
      out += run;
      pos += run.length;
      if (pos >= text.length) fail('a text value is not closed');
      const c = text[pos];
      if (c === '"') {
        pos++;
        return out;
      }
      if (c !== '\\') fail('a control character stands unescaped in a text value');
      const e = text[pos + 1];
      if (e === 'u') {
        const hex = text.slice(pos + 2, pos + 6);
        if (!HEX4.test(hex)) fail('a \\u escape is not followed by four hexadecimal digits');
        out += String.fromCharCode(parseInt(hex, 16));
        pos += 6;
      } else if (e !== undefined && Object.hasOwn(ESCAPES, e)) {
        out += ESCAPES[e];
        pos += 2;
      } else {
        fail('a backslash escape is not one JSON knows');
      }
    }
  };

  const readNumber = () => {
    NUMBER.lastIndex = pos;
    const match = NUMBER.exec(text);
    if (!match) return fail('a value is not valid JSON');
    const value = Number(match[0]);
    if (!Number.isFinite(value)) fail('a number is too large', pos);
    pos += match[0].length;
    return value;
  };

  /** @param {string} word @param {JsonValue} value */
  const readWord = (word, value) => {
    if (!text.startsWith(word, pos)) fail('a value is not valid JSON');
    pos += word.length;
    return value;
  };

  /** @param {number} depth @returns {JsonValue} */
  const readValue = (depth) => {
    skipSpace();
    const c = text[pos];
    if (c === '{' || c === '[') {
      if (depth >= MAX_JSON_DEPTH) fail(`values are nested more than ${MAX_JSON_DEPTH} deep`);
      return c === '{' ? readObject(depth + 1) : readArray(depth + 1);
    }
    if (c === '"') return readString();
    if (c === 't') return readWord('true', true);
    if (c === 'f') return readWord('false', false);
    if (c === 'n') return readWord('null', null);
    if (c === undefined) return fail('the text ends where a value should be');
    return readNumber();
  };

  /** @param {number} depth */
  const readObject = (depth) => {
    /** @type {JsonObject} */
    const object = Object.create(null);
    pos++;
    skipSpace();
    if (text[pos] === '}') {
      pos++;
      return object;
    }
    for (;;) {
      skipSpace();
      if (text[pos] !== '"') fail('a key is not a quoted text');
      const keyAt = pos;
      const key = readString();
      if (Object.hasOwn(object, key)) fail(`the key "${key}" appears twice`, keyAt);
      skipSpace();
      if (text[pos] !== ':') fail('a key is not followed by a colon');
      pos++;
      object[key] = readValue(depth);
      skipSpace();
      if (text[pos] === ',') {
        pos++;
      } else if (text[pos] === '}') {
        pos++;
        return object;
      } else {
        fail('an object is not closed');
      }
    }
  };

  /** @param {number} depth */
  const readArray = (depth) => {
    /** @type {JsonValue[]} */
    const array = [];
    pos++;
    skipSpace();
    if (text[pos] === ']') {
      pos++;
      return array;
    }
    for (;;) {
      array.push(readValue(depth));
      skipSpace();
      if (text[pos] === ',') {
        pos++;
      } else if (text[pos] === ']') {
        pos++;
        return array;
      } else {
        fail('a list is not closed');
      }
    }
  };

  const value = readValue(0);
  skipSpace();
  if (pos !== text.length) fail('there is more text after the JSON value');
  return value;
}
