#!/usr/bin/env node
// Outside reference: essentia.js's chord detection (HPCP, then ChordsDetection) through its
// public API only. For every WAV path given, writes <out>/<name>.lab ("start end label" in
// Harte syntax) and <out>/<name>.tuning (Hz).
//
//   node essentia_chords.js OUT_DIR FILE.wav...
'use strict';

const fs = require('fs');
const { Essentia, EssentiaWASM } = require('essentia.js');
const { readWav, wavJobs } = require('./wav');

// The settings of essentia's own chord-estimation tutorial: HPCP frames twice the hop long,
// chords from a two-second window.
const FRAME_SIZE = 4096;
const HOP_SIZE = 2048;
const CHORD_WINDOW_S = 2.0;
const PEAK_THRESHOLD = 1e-5;
const MIN_PEAK_HZ = 20;
const MAX_PEAK_HZ = 3500;
const MAX_PEAKS = 60;

// Essentia names chords "A", "Bb", "C#m", ...; Harte names them "A:maj", "Bb:maj", "C#:min".
function harte(name) {
  return name.endsWith('m') ? `${name.slice(0, -1)}:min` : `${name}:maj`;
}

function analyse(essentia, file) {
  const { samples, rate } = readWav(file);
  const frames = essentia.FrameGenerator(samples, FRAME_SIZE, HOP_SIZE);
  const peaks = [];
  const allFreqs = [];
  const allMags = [];
  for (let i = 0; i < frames.size(); i++) {
    const windowed = essentia.Windowing(frames.get(i), true, FRAME_SIZE, 'blackmanharris62');
    const spectrum = essentia.Spectrum(windowed.frame, FRAME_SIZE).spectrum;
    const p = essentia.SpectralPeaks(spectrum, PEAK_THRESHOLD, MAX_PEAK_HZ, MAX_PEAKS, MIN_PEAK_HZ,
                                     'magnitude', rate);
    // vectorToArray refuses empty vectors: a silent frame has no peaks.
    const empty = p.frequencies.size() === 0;
    const f = empty ? new Float32Array(0) : essentia.vectorToArray(p.frequencies);
    const m = empty ? new Float32Array(0) : essentia.vectorToArray(p.magnitudes);
    peaks.push([f, m]);
    allFreqs.push(...f);
    allMags.push(...m);
  }
  // One tuning for the recording from all its peaks; essentia reports -35..65 cents, which
  // folds to the nearest semitone as -50..50.
  let cents = 0;
  if (allFreqs.length > 0) {
    cents = essentia.TuningFrequency(essentia.arrayToVector(Float32Array.from(allFreqs)),
                                     essentia.arrayToVector(Float32Array.from(allMags))).tuningCents;
    if (cents >= 50) cents -= 100;
  }
  const reference = 440 * Math.pow(2, cents / 1200);
  const pcp = new EssentiaWASM.VectorVectorFloat();
  for (const [f, m] of peaks) {
    if (f.length === 0) {  // a silent frame: no peaks, an empty profile
      pcp.push_back(essentia.arrayToVector(new Float32Array(12)));
      continue;
    }
    const hpcp = essentia.HPCP(essentia.arrayToVector(f), essentia.arrayToVector(m), true, 500, 0,
                               5000, false, 40, false, 'unitMax', reference, rate).hpcp;
    pcp.push_back(hpcp);
  }
  const result = essentia.ChordsDetection(pcp, HOP_SIZE, rate, CHORD_WINDOW_S);
  const chords = [];
  for (let i = 0; i < result.chords.size(); i++) chords.push(result.chords.get(i));
  // Chord i belongs to the frame centred on i x hop; segments run between those centres.
  const hop = HOP_SIZE / rate;
  const duration = samples.length / rate;
  const lines = [];
  let start = 0;
  for (let i = 0; i < chords.length; i++) {
    const end = i + 1 < chords.length ? Math.min((i + 0.5) * hop, duration) : duration;
    if (i + 1 === chords.length || chords[i + 1] !== chords[i]) {
      if (end > start) lines.push(`${start.toFixed(6)} ${end.toFixed(6)} ${harte(chords[i])}`);
      start = end;
    }
  }
  return { lab: lines.join('\n') + '\n', tuning: reference };
}

function main() {
  const jobs = wavJobs('essentia_chords.js');
  const essentia = new Essentia(EssentiaWASM);
  for (const { file, base } of jobs) {
    const { lab, tuning } = analyse(essentia, file);
    fs.writeFileSync(`${base}.lab`, lab);
    fs.writeFileSync(`${base}.tuning`, `${tuning}\n`);
  }
}

main();
