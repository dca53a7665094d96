#!/usr/bin/env python3
"""Writes orvanel/resources/orvanel_vst3.xml, the plug-in's parameter description.

The engine's defaults come from tools/engine_default_values.tsv, the values of a new
engine as enginehost dumps them (a test checks that the file matches the engine):
    enginehost -e "factory 50" -e "values tools/engine_default_values.tsv"

Every parameter that the processor module reports gets one declaration, bound to
it by name: the engine's catalogue records (engine/catalogue/ParameterTable.cpp, in
catalogue order) and the processor's own 150 parameters (the three effect slots,
processor/src/ProcessorParameterTable.cpp, and the three request parameters).

- Numeric engine records of the sound-shaping groups are host parameters with a
  linear mapping over the record's range; two-step records are Off/On lists.
- Requests, selection, edit, library, performance and capture records, and every
  data record (a byte block of the record's size limit), are internal parameters.
- The MIDI-controller records of the engine are the host's reserved MIDI
  parameters ("VST3_..."), bound to the engine's records by processor name; the
  engine's panic record is reported by the processor as "Panic".

Run from anywhere:
    python3 tools/make_parameter_description.py           writes the file
    python3 tools/make_parameter_description.py --check   fails when the file is out of date
"""

import os
import re
import sys
from xml.sax.saxutils import quoteattr

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ENGINE_TABLE = os.path.join(ROOT, "engine", "catalogue", "ParameterTable.cpp")
PROCESSOR_TABLE = os.path.join(ROOT, "processor", "src", "ProcessorParameterTable.cpp")
OUTPUT = os.path.join(ROOT, "orvanel", "resources", "orvanel_vst3.xml")
ENGINE_DEFAULTS = os.path.join(ROOT, "tools", "engine_default_values.tsv")

GROUPS = ["None", "Request", "Preference", "Overall", "FileAudition", "Timbre", "TimbreText",
          "Partial", "PartialWavePath", "CarrierCoefficient", "CarrierPhase",
          "ModulatorCoefficient", "ModulatorPhase", "Frame", "ModulationRouting",
          "ModulationPartial", "Selection", "PartialEdit", "Library", "Performance",
          "AudioCapture", "EnvelopeData", "FrameData", "PartialWaveData"]
INTERNAL_GROUPS = {"None", "Request", "Selection", "PartialEdit", "Library", "Performance", "AudioCapture"}

# Engine record -> the host's reserved MIDI parameter bound to it.
RESERVED_MIDI = {
    "OrvanelPitchBend": "VST3_PitchBend",
    "OrvanelChanPressure": "VST3_AfterTouch",
    "OrvanelModWheel": "VST3_CtrlModWheel",
    "OrvanelSustainOnOff": "VST3_CtrlSustainOnOff",
    "OrvanelAllSoundsOff": "VST3_CtrlAllSoundsOff",
}
PROCESSOR_NAMES = {"OrvanelPanic": "Panic"}

# Slot type codes 0 to 6 of Effect<n>_FXTYPE.
FX_TYPES = ["None", "Flanger", "Dual Phaser", "Chorus", "Delay", "Reverb", "Dub Delay"]

RECORD = re.compile(r'/\*\s*(\d+)\s*\*/\s*\{"([^"]*)",\s*([-0-9.e]+)f,\s*([-0-9.e]+)f,\s*(-?\d+),\s*(-?\d+),'
                    r'\s*(-?\d+),\s*([ND]),\s*G::(\w+),\s*(-?\d+),\s*(-?\d+),\s*(-?\d+)\}')
MODULE_PARAMETER = re.compile(r'\{"(\w+)",\s*k(\w+)Module,\s*"([^"]*)"\}')


def number(text):
    value = float(text)
    return str(int(value)) if value == int(value) else repr(value)


def read_engine():
    records = []
    with open(ENGINE_TABLE, encoding="utf-8") as f:
        for line in f:
            m = RECORD.search(line)
            if m:
                records.append({
                    "index": int(m.group(1)), "name": m.group(2), "min": float(m.group(3)),
                    "max": float(m.group(4)), "steps": int(m.group(5)), "bytes": int(m.group(6)),
                    "kind": m.group(8), "group": m.group(9), "partial": int(m.group(10)),
                })
    if len(records) != 5672 or [r["index"] for r in records] != list(range(5672)):
        sys.exit("unexpected engine catalogue: %d records" % len(records))
    return records


def read_engine_defaults():
    """Normalised default of every numeric engine record, by name."""
    defaults = {}
    with open(ENGINE_DEFAULTS, encoding="utf-8") as f:
        next(f)   # header
        for line in f:
            _index, name, value = line.rstrip("\n").split("\t")
            defaults[name] = float(value)
    return defaults


def read_processor_modules():
    with open(PROCESSOR_TABLE, encoding="utf-8") as f:
        modules = MODULE_PARAMETER.findall(f.read())
    if len(modules) != 46:
        sys.exit("unexpected processor table: %d module parameters" % len(modules))
    return modules


def group_attributes(parent, group):
    return "parent_group_name=%s group_name=%s" % (quoteattr(parent), quoteattr(group))


def engine_declaration(r, defaults):
    name = r["name"]
    group = r["group"]
    sub_group = "%s %d" % (group, r["partial"]) if r["partial"] > 0 else group
    groups = group_attributes(group, sub_group)
    if r["kind"] == "D":
        size = max(r["bytes"], 0)
        return "internal", '<param name=%s datasize="%d" %s/>' % (quoteattr(name), size, groups)
    section = "internal" if group in INTERNAL_GROUPS else "vst"
    processor = ""
    if name in PROCESSOR_NAMES:
        processor = ' processor_paramname=%s' % quoteattr(PROCESSOR_NAMES[name])
        name = PROCESSOR_NAMES[name]
    if name in RESERVED_MIDI:
        processor = ' processor_paramname=%s' % quoteattr(name)
        name = RESERVED_MIDI[name]
        section = "vst"
    # The engine's own default, so that binding the parameters leaves a new engine as it is.
    if r["name"] not in defaults:
        sys.exit("no engine default for %s" % r["name"])
    default = 'defaultvalnorm="%s"' % number(defaults[r["name"]])
    if r["steps"] == 2:
        return section, ('<param name=%s%s %s %s><item text="Off"/><item text="On"/></param>'
                         % (quoteattr(name), processor, default, groups))
    low, high = r["min"], r["max"]
    if low >= high:
        return section, '<param name=%s%s %s %s/>' % (quoteattr(name), processor, default, groups)
    return section, ('<param name=%s%s mapping="linear" mapping-min="%s" mapping-max="%s" %s %s/>'
                     % (quoteattr(name), processor, number(low), number(high), default, groups))


def processor_declarations(modules):
    vst, internal = [], []
    for slot in range(1, 4):
        parent = "Effects"
        group = "Effect %d" % slot
        groups = group_attributes(parent, group)
        items = "".join('<item text=%s/>' % quoteattr(t) for t in FX_TYPES)
        vst.append('<param name="Effect%d_FXTYPE" %s>%s</param>' % (slot, groups, items))
        vst.append('<param name="Effect%d_ACTIVE" %s><item text="Off"/><item text="On"/></param>' % (slot, groups))
        vst.append('<param name="Effect%d_DRYWET" unit="%%" mapping="linear" mapping-min="0" mapping-max="100" '
                   'defaultvalmapped="50" %s/>' % (slot, groups))
        for short_name, _module, _key in modules:
            vst.append('<param name="Effect%d_%s" mapping="linear" mapping-min="0" mapping-max="1" '
                       'defaultvalnorm="0.5" %s/>' % (slot, short_name, groups))
    internal.append('<param name="PresetLoading"/>')
    vst.append('<param name="VST3_CtrlAllNotesOff" processor_paramname="AllNotesOffZero" automatable="0">'
               '<item text="Off"/><item text="On"/></param>')
    internal.append('<param name="HostBPM" datasize="4" datainitval="120"/>')
    return vst, internal


def main():
    engine = read_engine()
    defaults = read_engine_defaults()
    modules = read_processor_modules()
    vst, internal = [], []
    for r in engine[1:]:   # record 0 is the engine's null parameter
        section, text = engine_declaration(r, defaults)
        (vst if section == "vst" else internal).append(text)
    more_vst, more_internal = processor_declarations(modules)
    vst += more_vst
    internal += more_internal

    lines = [
        '<?xml version="1.0" encoding="utf-8"?>',
        '<!-- Generated by tools/make_parameter_description.py from the engine catalogue and the',
        '     processor parameter table: edit the generator, not this file. -->',
        '<rootnode version="2.13.4" instrument_version_generated="2.13.4.6366">',
        '  <processor instance="OrvanelMain" libname="orvanelProcessor" libpath="." libpath64="." is_main="1"/>',
        '  <vst>',
    ]
    lines += ["    " + t for t in vst]
    lines += ['  </vst>', '  <internal>']
    lines += ["    " + t for t in internal]
    lines += ['  </internal>', '</rootnode>', '']
    text = "\n".join(lines)
    if "--check" in sys.argv[1:]:
        with open(OUTPUT, encoding="utf-8") as f:
            if f.read() != text:
                sys.exit("%s is out of date: run tools/make_parameter_description.py" % OUTPUT)
        print("%s is up to date" % OUTPUT)
        return
    with open(OUTPUT, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    print("%s: %d host and %d internal parameters" % (OUTPUT, len(vst), len(internal)))


if __name__ == "__main__":
    main()
