// What the essentia.js runners share: their command line and reading PCM WAV files.
'use strict';

const fs = require('fs');
const path = require('path');

// The runners' command line, `SCRIPT OUT_DIR FILE.wav...`: for every file, its path and the path
// in OUT_DIR (created) that its results take, without an extension.
function wavJobs(script) {
  const [outDir, ...files] = process.argv.slice(2);
  if (!outDir || files.length === 0) {
    console.error(`usage: ${script} OUT_DIR FILE.wav...`);
    process.exit(2);
  }
  fs.mkdirSync(outDir, { recursive: true });
  return files.map((file) => ({ file, base: path.join(outDir, path.basename(file, path.extname(file))) }));
}

// Mono float samples and the rate of a PCM WAV file (16/24/32-bit integer or 32-bit float).
function readWav(file) {
  const buf = fs.readFileSync(file);
  if (buf.toString('ascii', 0, 4) !== 'RIFF' || buf.toString('ascii', 8, 12) !== 'WAVE') {
    throw new Error(`${file}: not a WAV file`);
  }
  let fmt = null;
  let pos = 12;
  while (pos + 8 <= buf.length) {
    const id = buf.toString('ascii', pos, pos + 4);
    const size = buf.readUInt32LE(pos + 4);
    const body = pos + 8;
    if (id === 'fmt ') {
      fmt = { format: buf.readUInt16LE(body), channels: buf.readUInt16LE(body + 2),
              rate: buf.readUInt32LE(body + 4), bits: buf.readUInt16LE(body + 14) };
    } else if (id === 'data') {
      if (!fmt) throw new Error(`${file}: data before fmt`);
      const width = fmt.bits / 8;
      const frames = Math.floor(Math.min(size, buf.length - body) / (width * fmt.channels));
      const out = new Float32Array(frames);
      for (let i = 0; i < frames; i++) {
        let sum = 0;
        for (let c = 0; c < fmt.channels; c++) {
          const at = body + (i * fmt.channels + c) * width;
          if (fmt.format === 3) sum += buf.readFloatLE(at);
          else if (fmt.bits === 16) sum += buf.readInt16LE(at) / 32768;
          else if (fmt.bits === 24) sum += buf.readIntLE(at, 3) / 8388608;
          else sum += buf.readInt32LE(at) / 2147483648;
        }
        out[i] = sum / fmt.channels;
      }
      return { samples: out, rate: fmt.rate };
    }
    pos = body + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

module.exports = { readWav, wavJobs };
