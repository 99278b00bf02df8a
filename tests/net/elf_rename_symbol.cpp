// elf-rename-symbol LIBRARY FROM TO: renames an exported symbol of a 64-bit
// ELF shared library in place, for names the linker cannot carry (it reads
// a "@" in a name as a symbol version). The new name has the length of the
// old one. The library must have been linked with the SysV hash table only
// (-Wl,--hash-style=sysv): the symbol is moved to the hash chain of its new
// name, so the dynamic loader finds it under that name.
#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t ElfHash(const char* name) {
  uint32_t h = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p) {
    h = (h << 4) + *p;
    const uint32_t g = h & 0xf0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "elf-rename-symbol: %s\n", why.c_str());
  return 1;
}

template <class T>
bool Fits(const std::vector<char>& bytes, uint64_t at, uint64_t count = 1) {
  return at <= bytes.size() && count <= (bytes.size() - at) / sizeof(T);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: elf-rename-symbol LIBRARY FROM TO");
  const std::string from = argv[2];
  const std::string to = argv[3];
  if (from.size() != to.size()) return Fail("the names differ in length");
  std::vector<char> bytes;
  {
    std::ifstream in(argv[1], std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (!Fits<Elf64_Ehdr>(bytes, 0) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
      bytes[EI_CLASS] != ELFCLASS64) {
    return Fail("not a 64-bit ELF file");
  }
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  if (!Fits<Elf64_Shdr>(bytes, header->e_shoff, header->e_shnum)) return Fail("broken section table");
  auto* sections = reinterpret_cast<Elf64_Shdr*>(bytes.data() + header->e_shoff);
  const Elf64_Shdr* dynsym = nullptr;
  const Elf64_Shdr* hash = nullptr;
  for (int i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type == SHT_DYNSYM) dynsym = &sections[i];
    if (sections[i].sh_type == SHT_HASH) hash = &sections[i];
    if (sections[i].sh_type == SHT_GNU_HASH) return Fail("link with -Wl,--hash-style=sysv");
  }
  if (dynsym == nullptr || hash == nullptr || dynsym->sh_link >= header->e_shnum) return Fail("no dynamic symbols");
  const Elf64_Shdr& strings = sections[dynsym->sh_link];
  const uint64_t symbolCount = dynsym->sh_size / sizeof(Elf64_Sym);
  if (!Fits<Elf64_Sym>(bytes, dynsym->sh_offset, symbolCount) || !Fits<char>(bytes, strings.sh_offset, strings.sh_size) ||
      !Fits<uint32_t>(bytes, hash->sh_offset, 2)) {
    return Fail("broken dynamic sections");
  }
  auto* symbols = reinterpret_cast<Elf64_Sym*>(bytes.data() + dynsym->sh_offset);
  char* names = bytes.data() + strings.sh_offset;
  auto* table = reinterpret_cast<uint32_t*>(bytes.data() + hash->sh_offset);
  const uint32_t buckets = table[0];
  const uint32_t chains = table[1];
  if (buckets == 0 || !Fits<uint32_t>(bytes, hash->sh_offset, 2 + uint64_t{buckets} + chains)) {
    return Fail("broken hash table");
  }
  uint32_t* bucket = table + 2;
  uint32_t* chain = bucket + buckets;

  uint64_t index = 0;
  for (uint64_t i = 1; i < symbolCount; ++i) {
    const uint32_t name = symbols[i].st_name;
    if (name + from.size() < strings.sh_size && std::strcmp(names + name, from.c_str()) == 0) index = i;
  }
  if (index == 0 || index >= chains) return Fail("no symbol " + from);
  const uint32_t at = symbols[index].st_name;
  for (uint64_t i = 1; i < symbolCount; ++i) {
    if (i != index && symbols[i].st_name > at && symbols[i].st_name <= at + from.size()) {
      return Fail("another name shares the text of " + from);
    }
  }
  // Out of the old name's chain, into the head of the new name's.
  uint32_t* link = &bucket[ElfHash(from.c_str()) % buckets];
  while (*link != 0 && *link != index) link = &chain[*link];
  if (*link != index) return Fail("the symbol is missing from its hash chain");
  *link = chain[index];
  uint32_t& head = bucket[ElfHash(to.c_str()) % buckets];
  chain[index] = head;
  head = static_cast<uint32_t>(index);
  std::memcpy(names + at, to.data(), to.size());

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : Fail("cannot write the library");
}
