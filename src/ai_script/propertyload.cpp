// The level data hands over the property block, the prop tree and the optional path network.
#include "ai_script/propertyblock.h"
#include "corelib/sysprint.h"
#include "gamerecords/leveldata.h"

bool LoadPropertyAndPBSPData(bool restart) {
  Level::LevelSpecificData* data = Level::GetLevelData();
  if (!data) {
    SysPrintMsg("LoadPropertyAndPBSPData: no level data\n");
    return false;
  }
  const AssetRef& tree = data->m_propBspTree;
  const AssetRef& properties = data->m_propertyBlock;
  const AssetRef& paths = data->m_field108;
  bool treeOk = LoadPropBSPTree(tree.data, int(tree.size), restart);
  bool propertiesOk = LoadPropertyBPD(properties.data, int(properties.size), paths.data, int(paths.size), restart);
  return treeOk && propertiesOk;
}
