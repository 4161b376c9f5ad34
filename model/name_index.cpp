// The name index: two open-addressing tables (linear probing, at most half full), one of
// group nodes and one of material indices, each slot holding the name's hash beside it.
#include "model/name_index.h"

#include <sys/random.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// SipHash-1-3 of `length` bytes under a 128-bit key.
uint64_t rotate(uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

void sipRound(uint64_t v[4]) {
    v[0] += v[1];
    v[1] = rotate(v[1], 13) ^ v[0];
    v[0] = rotate(v[0], 32);
    v[2] += v[3];
    v[3] = rotate(v[3], 16) ^ v[2];
    v[0] += v[3];
    v[3] = rotate(v[3], 21) ^ v[0];
    v[2] += v[1];
    v[1] = rotate(v[1], 17) ^ v[2];
    v[2] = rotate(v[2], 32);
}

uint64_t sipHash(const uint64_t key[2], const char* text, size_t length) {
    uint64_t v[4] = {key[0] ^ 0x736f6d6570736575ull, key[1] ^ 0x646f72616e646f6dull,
                     key[0] ^ 0x6c7967656e657261ull, key[1] ^ 0x7465646279746573ull};
    auto compress = [&](uint64_t word) {
        v[3] ^= word;
        sipRound(v);
        v[0] ^= word;
    };
    size_t whole = length & ~size_t{7};
    for (size_t i = 0; i < whole; i += 8) {
        uint64_t word;
        memcpy(&word, text + i, 8);
        compress(word);
    }
    uint64_t last = static_cast<uint64_t>(length) << 56;
    for (size_t i = whole; i < length; ++i)
        last |= static_cast<uint64_t>(static_cast<unsigned char>(text[i])) << (8 * (i - whole));
    compress(last);
    v[2] ^= 0xff;
    sipRound(v);
    sipRound(v);
    sipRound(v);
    return v[0] ^ v[1] ^ v[2] ^ v[3];
}

struct GroupSlot {
    uint64_t hash;
    ObjGroup* group;  // none: the slot is free
};

struct MaterialSlot {
    uint64_t hash;
    uint32_t index;  // MATERIAL_FREE: the slot is free
};

const uint32_t MATERIAL_FREE = UINT32_MAX;
const uint32_t SMALLEST_TABLE = 16;

// A table size, a power of two, for `count` entries at most half full.
uint32_t tableSize(uint32_t count) {
    uint64_t size = SMALLEST_TABLE;
    while (size < 2 * static_cast<uint64_t>(count)) size *= 2;
    return static_cast<uint32_t>(size);
}

}  // namespace

// What the index holds, and the list and the array it was built from.
struct ModelNameTables {
    uint64_t key[2];
    GroupSlot* groupSlots;
    uint32_t groupMask;  // table size - 1
    uint32_t groupCount;
    const ObjGroup* indexedHead;
    uint32_t indexedGroups;
    MaterialSlot* materialSlots;
    uint32_t materialMask;
    const ObjMaterial* indexedMaterials;
    uint32_t indexedNumMaterials;
};

namespace {

ModelNameTables* newTables() {
    ModelNameTables* t = static_cast<ModelNameTables*>(calloc(1, sizeof(ModelNameTables)));
    if (!t) abort();
    // a key no file can know; the clock and an address should the system give none
    if (getrandom(t->key, sizeof t->key, GRND_NONBLOCK) != sizeof t->key) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        t->key[0] = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 32);
        t->key[1] = reinterpret_cast<uintptr_t>(t) * 0x9e3779b97f4a7c15ull;
    }
    return t;
}

uint64_t hashOf(const ModelNameTables* t, const char* name) {
    return sipHash(t->key, name, strlen(name));
}

// The slot of `name` in the group table, or the free slot where it would go.
GroupSlot* groupSlot(ModelNameTables* t, const char* name, uint64_t hash) {
    for (uint32_t i = static_cast<uint32_t>(hash) & t->groupMask;; i = (i + 1) & t->groupMask) {
        GroupSlot* slot = &t->groupSlots[i];
        if (!slot->group || (slot->hash == hash && strcmp(slot->group->name, name) == 0))
            return slot;
    }
}

// Puts a group in its slot unless a group of its name is there already.
void insertGroup(ModelNameTables* t, ObjGroup* group) {
    uint64_t hash = hashOf(t, group->name);
    GroupSlot* slot = groupSlot(t, group->name, hash);
    if (slot->group) return;
    slot->hash = hash;
    slot->group = group;
    ++t->groupCount;
}

// A new group table for `count` groups; the nodes of the old one moved over.
void resizeGroups(ModelNameTables* t, uint32_t count) {
    uint32_t size = tableSize(count);
    GroupSlot* old = t->groupSlots;
    uint32_t oldSize = old ? t->groupMask + 1 : 0;
    t->groupSlots = static_cast<GroupSlot*>(calloc(size, sizeof(GroupSlot)));
    if (!t->groupSlots) abort();
    t->groupMask = size - 1;
    t->groupCount = 0;
    for (uint32_t i = 0; i < oldSize; ++i) {
        if (!old[i].group) continue;
        *groupSlot(t, old[i].group->name, old[i].hash) = old[i];
        ++t->groupCount;
    }
    free(old);
}

// The group table of the model's current list, built again when the list is not the one
// it was built from.
ModelNameTables* groupTables(ObjModel& model, ModelNameTables*& tables) {
    if (!tables) tables = newTables();
    ModelNameTables* t = tables;
    if (t->groupSlots && t->indexedHead == model.groups && t->indexedGroups == model.numGroups)
        return t;
    free(t->groupSlots);
    t->groupSlots = nullptr;
    resizeGroups(t, model.numGroups);
    // the first node of each name along the list
    for (ObjGroup* group = model.groups; group; group = group->next) {
        if (t->groupCount * 2 >= t->groupMask + 1) resizeGroups(t, t->groupCount + 1);
        insertGroup(t, group);
    }
    t->indexedHead = model.groups;
    t->indexedGroups = model.numGroups;
    return t;
}

// The material table of the model's current array, built again when the array is not the
// one it was built from.
ModelNameTables* materialTables(ObjModel& model, ModelNameTables*& tables) {
    if (!tables) tables = newTables();
    ModelNameTables* t = tables;
    if (t->materialSlots && t->indexedMaterials == model.materials &&
        t->indexedNumMaterials == model.numMaterials)
        return t;
    free(t->materialSlots);
    uint32_t size = tableSize(model.numMaterials);
    t->materialSlots = static_cast<MaterialSlot*>(malloc(size * sizeof(MaterialSlot)));
    if (!t->materialSlots) abort();
    for (uint32_t i = 0; i < size; ++i) t->materialSlots[i].index = MATERIAL_FREE;
    t->materialMask = size - 1;
    // the lowest index of each name; records without a name are left out
    for (uint32_t m = 0; m < model.numMaterials; ++m) {
        const char* name = model.materials[m].name;
        if (!name) continue;
        uint64_t hash = hashOf(t, name);
        for (uint32_t i = static_cast<uint32_t>(hash) & t->materialMask;;
             i = (i + 1) & t->materialMask) {
            MaterialSlot& slot = t->materialSlots[i];
            if (slot.index == MATERIAL_FREE) {
                slot.hash = hash;
                slot.index = m;
                break;
            }
            if (slot.hash == hash && strcmp(model.materials[slot.index].name, name) == 0) break;
        }
    }
    t->indexedMaterials = model.materials;
    t->indexedNumMaterials = model.numMaterials;
    return t;
}

}  // namespace

ObjGroup* ModelNameIndex::FindGroup(ObjModel& model, const char* name) {
    if (!model.groups) return nullptr;
    ModelNameTables* t = groupTables(model, model.nameIndex);
    return groupSlot(t, name, hashOf(t, name))->group;
}

void ModelNameIndex::GroupAdded(ObjModel& model, ObjGroup* group) {
    ModelNameTables* t = model.nameIndex;
    // a list the index did not follow is indexed whole at the next lookup
    if (!t || !t->groupSlots || t->indexedHead != group->next ||
        t->indexedGroups + 1 != model.numGroups)
        return;
    if (t->groupCount * 2 >= t->groupMask + 1) resizeGroups(t, t->groupCount + 1);
    insertGroup(t, group);
    t->indexedHead = group;
    t->indexedGroups = model.numGroups;
}

uint32_t ModelNameIndex::FindMaterial(ObjModel& model, const char* name) {
    if (!model.materials || model.numMaterials == 0) return 0;
    ModelNameTables* t = materialTables(model, model.nameIndex);
    uint64_t hash = hashOf(t, name);
    for (uint32_t i = static_cast<uint32_t>(hash) & t->materialMask;;
         i = (i + 1) & t->materialMask) {
        const MaterialSlot& slot = t->materialSlots[i];
        if (slot.index == MATERIAL_FREE) return 0;
        if (slot.hash == hash && strcmp(model.materials[slot.index].name, name) == 0)
            return slot.index;
    }
}

void ModelNameIndex::MaterialsReplaced(ObjModel& model) {
    if (!model.nameIndex) return;
    free(model.nameIndex->materialSlots);
    model.nameIndex->materialSlots = nullptr;
}

void ModelNameIndex::Release(ObjModel& model) {
    if (!model.nameIndex) return;
    free(model.nameIndex->groupSlots);
    free(model.nameIndex->materialSlots);
    free(model.nameIndex);
    model.nameIndex = nullptr;
}
