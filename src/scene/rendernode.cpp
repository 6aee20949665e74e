#include "scene/rendernode.h"

#include "scene/scene.h"

IRenderNode::IRenderNode() { m_TM.GetSlot(0); }

CPseudoRenderNode::CPseudoRenderNode() { CScene::Add(*this); }

CPseudoRenderNode::~CPseudoRenderNode() { CScene::Remove(*this); }
