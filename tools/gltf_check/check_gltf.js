#!/usr/bin/env node
// Runs the Khronos glTF validator (pinned in package.json, installed by
// scripts/deps) over every glTF file the checkout holds: the maps and the
// car-parts model the game ships and the maps its tools write (the tools'
// own --check tests hold the committed files to what the tools write now).
// Another tool may refuse or misread a file that breaks the format's MUSTs,
// and a file of ours that does hides from our tests what a real author's
// file holds.
//
//   node check_gltf.js [--require] <checkout>
//
// Prints each file's counts of errors, warnings, infos and hints, and every
// error. Fails when a file has an error and is not in invalid_on_purpose.txt,
// or when a file listed there has no error left (or is gone): the list says
// only what is true.
//
// Without the validator (a packager's offline build, which never ran
// scripts/deps) the check says so and ends with SKIPPED, status 77, which
// CTest reports as skipped; with --require (scripts/test, CI) a missing
// validator fails the check.
'use strict';

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const SKIPPED = 77;
const args = process.argv.slice(2);
const required = args.includes('--require');
const checkout = args.filter((a) => a !== '--require')[0] || '.';

function loadValidator() {
  try {
    return require('gltf-validator');
  } catch (error) {
    const how = `scripts/deps installs it, or: npm ci --prefix ${__dirname}`;
    if (required) {
      console.error(`check_gltf: the glTF validator is not installed in ${__dirname} (${how}).`);
      process.exit(1);
    }
    console.log(`check_gltf: SKIPPED: the glTF validator is not installed in ${__dirname}; ${how}.`);
    process.exit(SKIPPED);
  }
}
const validator = loadValidator();

// Lines "<path from the checkout>  <why it is broken on purpose>"; # begins
// a comment.
function readInvalidOnPurpose(file) {
  const listed = new Map();
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const text = line.replace(/#.*/, '').trim();
    if (text === '') continue;
    const [name, ...why] = text.split(/\s+/);
    if (why.length === 0) throw new Error(`${file}: ${name} is listed without its reason.`);
    listed.set(name, why.join(' '));
  }
  return listed;
}

// In any case of letters: the engine opens `MAP.GLB` as it opens
// `map.glb`.
function gltfFiles(root) {
  const out = execFileSync('git', ['-C', root, 'ls-files', '-z', '--cached', '--others', '--exclude-standard',
                                   ':(icase)*.glb', ':(icase)*.gltf'], { encoding: 'utf8' });
  return out.split('\0').filter((f) => f !== '' && fs.existsSync(path.join(root, f))).sort();
}

// A glTF's external buffers and images, read only inside its own folder.
function externalResource(file) {
  const folder = path.dirname(file);
  return (uri) => new Promise((resolve, reject) => {
    const target = path.resolve(folder, decodeURIComponent(uri));
    if (path.relative(folder, target).startsWith('..')) {
      reject(new Error(`${uri} lies outside ${folder}.`));
      return;
    }
    fs.readFile(target, (err, data) => (err ? reject(err) : resolve(new Uint8Array(data))));
  });
}

async function main() {
  const root = path.resolve(checkout);
  const listFile = path.join(__dirname, 'invalid_on_purpose.txt');
  const onPurpose = readInvalidOnPurpose(listFile);
  const files = gltfFiles(root);
  if (files.length === 0) throw new Error(`No glTF file was found under ${root}.`);
  let faults = 0;
  const seen = new Set();
  for (const name of files) {
    const file = path.join(root, name);
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      uri: name,
      maxIssues: 0,
      externalResourceFunction: externalResource(file),
    });
    const i = report.issues;
    const listed = onPurpose.has(name);
    seen.add(name);
    console.log(`${name}: ${i.numErrors} errors, ${i.numWarnings} warnings, ${i.numInfos} infos, ` +
                `${i.numHints} hints${listed ? ' (invalid on purpose: ' + onPurpose.get(name) + ')' : ''}`);
    const errors = i.messages.filter((m) => m.severity === 0);
    const codes = new Map();
    for (const m of errors) codes.set(m.code, (codes.get(m.code) || 0) + 1);
    for (const [code, count] of codes) {
      const first = errors.find((m) => m.code === code);
      console.log(`  ${code} x${count}: ${first.message} (${first.pointer || first.offset || ''})`);
    }
    if (i.numErrors > 0 && !listed) {
      faults += 1;
    } else if (i.numErrors === 0 && listed) {
      console.log(`  listed in ${path.basename(listFile)} as invalid on purpose, but it has no error`);
      faults += 1;
    }
  }
  for (const name of onPurpose.keys()) {
    if (!seen.has(name)) {
      console.log(`${name}: listed in ${path.basename(listFile)}, but there is no such glTF file`);
      faults += 1;
    }
  }
  console.log(`check_gltf: ${files.length} files, ${faults} at fault`);
  process.exitCode = faults === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(`check_gltf: ${error.message}`);
  process.exitCode = 1;
});
