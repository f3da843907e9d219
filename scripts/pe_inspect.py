#!/usr/bin/env python3
"""Reads a Windows PE file (the cross-built VST3 module) and checks it.

No Windows tool exists on the build machine, so this reads the headers, the
export and import tables and the version resource itself.

    pe_inspect.py show  FILE                  prints what it finds (JSON)
    pe_inspect.py check FILE IDENTITY_CMAKE   checks the module; exit 1 on failure

`check` verifies: PE32+ for x86-64; exports exactly GetPluginFactory, InitDll
and ExitDll; imports only Windows system DLLs; a version resource whose texts,
translation and fixed versions match the identity settings.
"""
import json
import re
import struct
import sys

IMAGE_FILE_MACHINE_AMD64 = 0x8664
PE32_PLUS_MAGIC = 0x20B
RT_VERSION = 16
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD

# DLLs that every 64-bit Windows installation provides. A MinGW runtime
# (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) or a library DLL
# (zlib1.dll, libpng16.dll, ...) would have to ship beside the module.
WINDOWS_SYSTEM_DLLS = {
    'advapi32.dll', 'bcrypt.dll', 'comctl32.dll', 'comdlg32.dll', 'crypt32.dll',
    'd2d1.dll', 'd3d11.dll', 'dwmapi.dll', 'dwrite.dll', 'dxgi.dll', 'gdi32.dll',
    'imm32.dll', 'iphlpapi.dll', 'kernel32.dll', 'msvcrt.dll', 'netapi32.dll',
    'ole32.dll', 'oleaut32.dll', 'opengl32.dll', 'rpcrt4.dll', 'secur32.dll',
    'setupapi.dll', 'shcore.dll', 'shell32.dll', 'shlwapi.dll', 'user32.dll',
    'userenv.dll', 'uxtheme.dll', 'version.dll', 'wininet.dll', 'winmm.dll',
    'winspool.drv', 'ws2_32.dll', 'wsock32.dll',
}
EXPECTED_EXPORTS = ['ExitDll', 'GetPluginFactory', 'InitDll']


class PEError(Exception):
    pass


class PE:
    def __init__(self, data):
        self.data = data
        if data[:2] != b'MZ':
            raise PEError('no MZ header')
        pe_offset = self.u32(0x3C)
        if data[pe_offset:pe_offset + 4] != b'PE\0\0':
            raise PEError('no PE signature')
        coff = pe_offset + 4
        self.machine, num_sections = struct.unpack_from('<HH', data, coff)
        optional_size = self.u16(coff + 16)
        self.characteristics = self.u16(coff + 18)
        optional = coff + 20
        self.magic = self.u16(optional)
        if self.magic != PE32_PLUS_MAGIC:
            self.directories = []
        else:
            count = self.u32(optional + 108)
            self.directories = [struct.unpack_from('<II', data, optional + 112 + 8 * i)
                                for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(num_sections):
            name, vsize, vaddr, rsize, roffset = struct.unpack_from('<8sIIII', data, table + 40 * i)
            self.sections.append((name.rstrip(b'\0').decode('ascii', 'replace'),
                                  vaddr, max(vsize, rsize), roffset, rsize))

    def u16(self, offset):
        return struct.unpack_from('<H', self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from('<I', self.data, offset)[0]

    def offset(self, rva):
        for _, vaddr, size, roffset, rsize in self.sections:
            if vaddr <= rva < vaddr + size:
                if rva - vaddr >= rsize:
                    raise PEError(f'RVA {rva:#x} lies in uninitialised data')
                return roffset + rva - vaddr
        raise PEError(f'RVA {rva:#x} is in no section')

    def cstring(self, rva):
        start = self.offset(rva)
        end = self.data.index(b'\0', start)
        return self.data[start:end].decode('ascii', 'replace')

    def directory(self, index):
        if index >= len(self.directories):
            return 0, 0
        return self.directories[index]

    def exports(self):
        rva, size = self.directory(0)
        if rva == 0:
            return []
        base = self.offset(rva)
        num_names = self.u32(base + 24)
        names_rva = self.u32(base + 32)
        return sorted(self.cstring(self.u32(self.offset(names_rva) + 4 * i)) for i in range(num_names))

    def imports(self):
        rva, _ = self.directory(1)
        names = []
        if rva == 0:
            return names
        entry = self.offset(rva)
        while True:
            name_rva = self.u32(entry + 12)
            if name_rva == 0:
                break
            names.append(self.cstring(name_rva))
            entry += 20
        # Delay-loaded DLLs are imports too.
        rva, _ = self.directory(13)
        if rva:
            entry = self.offset(rva)
            while True:
                name_rva = self.u32(entry + 4)
                if name_rva == 0:
                    break
                names.append(self.cstring(name_rva))
                entry += 32
        return names

    def resources(self, type_id):
        """Data of every resource of the given numeric type, as (name, language, bytes)."""
        rva, _ = self.directory(2)
        if rva == 0:
            return []
        root = self.offset(rva)

        def entries(table):
            named, numbered = struct.unpack_from('<HH', self.data, table + 12)
            for i in range(named + numbered):
                ident, target = struct.unpack_from('<II', self.data, table + 16 + 8 * i)
                yield ident, target

        found = []
        for ident, target in entries(root):
            if ident != type_id or not target & 0x80000000:
                continue
            for name, name_target in entries(root + (target & 0x7FFFFFFF)):
                if not name_target & 0x80000000:
                    continue
                for lang, leaf in entries(root + (name_target & 0x7FFFFFFF)):
                    data_rva, size = struct.unpack_from('<II', self.data, root + leaf)
                    start = self.offset(data_rva)
                    found.append((name, lang, self.data[start:start + size]))
        return found


def parse_version_block(data, offset=0):
    """One node of a version resource: (key, value bytes, value type, children)."""
    length, value_length, value_type = struct.unpack_from('<HHH', data, offset)
    end = offset + length
    pos = offset + 6
    key_end = pos
    while data[key_end:key_end + 2] != b'\0\0':
        key_end += 2
    key = data[pos:key_end].decode('utf-16-le')
    pos = (key_end + 2 + 3) & ~3
    # Text values count UTF-16 characters, binary values bytes.
    value_bytes = value_length * 2 if value_type == 1 else value_length
    value = data[pos:pos + value_bytes]
    pos = (pos + value_bytes + 3) & ~3
    children = []
    while pos < end:
        child, child_end = parse_version_block(data, pos)
        children.append(child)
        pos = (child_end + 3) & ~3
    return (key, value, value_type, children), end


def version_info(pe):
    resources = pe.resources(RT_VERSION)
    if not resources:
        return None
    _, lang, data = resources[0]
    (key, value, _, children), _ = parse_version_block(data)
    info = {'key': key, 'resource_language': lang, 'strings': {}, 'translations': []}
    if len(value) >= 52:
        fields = struct.unpack_from('<13I', value)
        if fields[0] == VS_FIXEDFILEINFO_SIGNATURE:
            def version(ms, ls):
                return f'{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}'
            info['file_version'] = version(fields[2], fields[3])
            info['product_version'] = version(fields[4], fields[5])
    for child_key, _, _, grandchildren in children:
        if child_key == 'StringFileInfo':
            for table_key, _, _, strings in grandchildren:
                table = info['strings'].setdefault(table_key, {})
                for name, text, _, _ in strings:
                    table[name] = text.decode('utf-16-le').rstrip('\0')
        elif child_key == 'VarFileInfo':
            for var_key, var_value, _, _ in grandchildren:
                if var_key == 'Translation':
                    for i in range(0, len(var_value) - 3, 4):
                        info['translations'].append(list(struct.unpack_from('<HH', var_value, i)))
    return info


def describe(path):
    with open(path, 'rb') as f:
        pe = PE(f.read())
    return {
        'machine': pe.machine,
        'pe32_plus': pe.magic == PE32_PLUS_MAGIC,
        'is_dll': bool(pe.characteristics & 0x2000),
        'exports': pe.exports(),
        'imports': pe.imports(),
        'version': version_info(pe),
    }


def read_identity(path):
    values = {}
    with open(path, encoding='utf-8') as f:
        for m in re.finditer(r'set\(\s*(DRAVLIN_\w+)\s+"([^"]*)"\s*\)', f.read()):
            values[m.group(1)] = m.group(2)
    return values


def check(path, identity_path):
    info = describe(path)
    identity = read_identity(identity_path)
    name = identity['DRAVLIN_PRODUCT_NAME']
    company = identity['DRAVLIN_COMPANY_NAME']
    version = identity['DRAVLIN_VERSION']
    parts = (re.findall(r'\d+', version) + ['0'] * 4)[:4]
    failures = []

    def expect(what, got, wanted):
        ok = got == wanted
        print(f"{'ok  ' if ok else 'FAIL'} {what}: {got!r}" + ('' if ok else f' (expected {wanted!r})'))
        if not ok:
            failures.append(what)

    expect('machine', hex(info['machine']), hex(IMAGE_FILE_MACHINE_AMD64))
    expect('PE32+', info['pe32_plus'], True)
    expect('DLL', info['is_dll'], True)
    expect('exports', info['exports'], EXPECTED_EXPORTS)
    foreign = sorted(d for d in info['imports'] if d.lower() not in WINDOWS_SYSTEM_DLLS)
    expect('imports outside Windows', foreign, [])
    print(f"     imports: {', '.join(info['imports'])}")

    ver = info['version'] or {}
    expect('version resource', ver.get('key'), 'VS_VERSION_INFO')
    expect('string tables', sorted(ver.get('strings', {})), ['040904E4'])
    expect('version strings', ver.get('strings', {}).get('040904E4'), {
        'CompanyName': company,
        'FileDescription': name,
        'FileVersion': version,
        'ProductName': name,
        'ProductVersion': version,
    })
    expect('translation', ver.get('translations'), [[0x0409, 1252]])
    expect('fixed file version', ver.get('file_version'), '.'.join(str(int(p)) for p in parts))
    expect('fixed product version', ver.get('product_version'), '0.0.0.0')
    return not failures


def main(argv):
    if len(argv) == 3 and argv[1] == 'show':
        print(json.dumps(describe(argv[2]), indent=2))
        return 0
    if len(argv) == 4 and argv[1] == 'check':
        try:
            ok = check(argv[2], argv[3])
        except (PEError, struct.error, ValueError, KeyError) as e:
            print(f'FAIL cannot read {argv[2]}: {e}')
            return 1
        print('static checks passed' if ok else 'static checks FAILED')
        return 0 if ok else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
