// A property file from its writer, opened as a reader sees it: the bundle (which owns the
// written bytes) and the property data bound to it. Null when the written file does not open.
#pragma once
#include <memory>

#include "data/bundle.h"
#include "data/props.h"
#include "tests/forge/forge_props.h"

struct ForgePropsFile {
  Bundle b;
  PropertyData pd;
  ~ForgePropsFile() { bundle_close(&b); }
};

std::unique_ptr<ForgePropsFile> forge_props_open(const ForgeProps& fp, int big_endian = 0);
