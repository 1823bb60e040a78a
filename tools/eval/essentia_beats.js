#!/usr/bin/env node
// Outside reference: essentia.js's BeatTrackerMultiFeature through its public API only, over
// the tracker's tempo range. For every WAV path given (44 100 Hz), writes <out>/<name>.beats:
// one beat per line, time in seconds and 0 (it reports no bar positions).
//
//   node essentia_beats.js OUT_DIR FILE.wav...
'use strict';

const fs = require('fs');
const { Essentia, EssentiaWASM } = require('essentia.js');
const { readWav, wavJobs } = require('./wav');

// The algorithm works at 44 100 Hz only; the tempo range is the tracker's own.
const SAMPLE_RATE = 44100;
const MIN_TEMPO = 60;
const MAX_TEMPO = 240;

function analyse(essentia, file) {
  const { samples, rate } = readWav(file);
  if (rate !== SAMPLE_RATE) throw new Error(`${file}: ${rate} Hz, expected ${SAMPLE_RATE}`);
  const signal = essentia.arrayToVector(samples);
  const ticks = essentia.BeatTrackerMultiFeature(signal, MAX_TEMPO, MIN_TEMPO).ticks;
  const times = ticks.size() === 0 ? [] : essentia.vectorToArray(ticks);
  return Array.from(times, (t) => `${t.toFixed(6)} 0\n`).join('');
}

function main() {
  const jobs = wavJobs('essentia_beats.js');
  const essentia = new Essentia(EssentiaWASM);
  for (const { file, base } of jobs) fs.writeFileSync(`${base}.beats`, analyse(essentia, file));
}

main();
