#include "autoconf/appliance_config.h"

namespace brevane {

const char* typeListLabel(DeploymentType type) {
  switch (type) {
    case DeploymentType::SingleGw: return "Single gateway";
    case DeploymentType::ClusterGw: return "Cluster gateway";
    case DeploymentType::PrimaryMgmt: return "Primary management";
    case DeploymentType::SecondaryMgmt: return "Secondary management";
    case DeploymentType::Standalone: return "Standalone";
    case DeploymentType::CustomFtw: return "Custom first-time";
    case DeploymentType::Manual: return "Manual";
  }
  return "Unknown type";
}

}  // namespace brevane
