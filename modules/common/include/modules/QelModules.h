#pragma once
// The whole module contract in one include: the service-and-command interfaces, the interface
// ids, the module interfaces and the factories. Header only, constants and declarations.
#include "modules/ModuleFactories.h"
#include "modules/ModuleIds.h"
#include "modules/ModuleInterfaces.h"
#include "modules/QelService.h"
