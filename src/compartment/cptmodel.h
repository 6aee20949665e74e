// Holds only what the compartments need so far: a model's geometry table with each geometry's
// draw flags, box and name, its named variables, its texture names and the texture objects
// that use each texture. The compartments do not read the graphics library's model records yet:
// whoever makes a model fills these tables.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace QelGL {
class TAR;
}  // namespace QelGL

class CompartmentModel {
 public:
  struct Geometry {
    uint16_t m_flags = 0;  // bit 0 drawn this frame, bit k projector k - 1
    float m_min[3] = {};
    float m_max[3] = {};
  };

  // A named engine value of the model that code outside it may bind to.
  class Variable {
   public:
    Variable(std::string name, void* data, bool modifiable)
        : m_name(std::move(name)), m_data(data), m_modifiable(modifiable) {}
    const char* GetName() const { return m_name.c_str(); }
    void* GetData() const { return m_data; }
    bool IsModifiable() const { return m_modifiable; }

   private:
    std::string m_name;
    void* m_data;
    bool m_modifiable;
  };

  // The model's variables, kept in name order.
  class VariableTable {
   public:
    using iterator = std::vector<Variable>::iterator;
    iterator begin() { return m_variables.begin(); }
    iterator end() { return m_variables.end(); }
    size_t size() const { return m_variables.size(); }
    // The first variable whose name begins with `prefix`; end() when none.
    iterator find_first(const char* prefix) {
      const size_t n = std::strlen(prefix);
      for (auto it = begin(); it != end(); ++it)
        if (std::strncmp(it->GetName(), prefix, n) == 0) return it;
      return end();
    }
    // The variable of exactly that name; end() when none.
    iterator find(const char* name) {
      for (auto it = begin(); it != end(); ++it)
        if (std::strcmp(it->GetName(), name) == 0) return it;
      return end();
    }
    void Add(std::string name, void* data, bool modifiable) {
      auto at = begin();
      while (at != end() && std::strcmp(at->GetName(), name.c_str()) < 0) ++at;
      m_variables.insert(at, Variable(std::move(name), data, modifiable));
    }

   private:
    std::vector<Variable> m_variables;
  };

  // The geometry of that index, or null when the index is at or above the count.
  Geometry* GetGeometry(uint32_t index) { return index < m_geometries.size() ? &m_geometries[index] : nullptr; }
  uint32_t GetGeometryCount() const { return uint32_t(m_geometries.size()); }
  // The name of geometry `index`; null outside the name table.
  const char* GetGeometryName(uint32_t index) const {
    return index < m_geometryNames.size() ? m_geometryNames[index].c_str() : nullptr;
  }
  // The name of texture `index`; null outside the texture table.
  const char* GetTextureName(uint32_t index) const {
    return index < m_textureNames.size() ? m_textureNames[index].c_str() : nullptr;
  }
  VariableTable& GetVariables() { return m_variables; }
  // The texture objects of the model that use the named texture.
  std::vector<QelGL::TAR*> GetTARList(const char* textureName) const {
    std::vector<QelGL::TAR*> list;
    for (const TextureUse& use : m_textureUses)
      if (textureName && use.texture == textureName) list.push_back(use.tar);
    return list;
  }
  void AddTextureUse(std::string texture, QelGL::TAR* tar) { m_textureUses.push_back({std::move(texture), tar}); }

  std::vector<Geometry> m_geometries;
  std::vector<std::string> m_geometryNames;
  std::vector<std::string> m_textureNames;

 private:
  struct TextureUse {
    std::string texture;
    QelGL::TAR* tar;
  };
  VariableTable m_variables;
  std::vector<TextureUse> m_textureUses;
};
