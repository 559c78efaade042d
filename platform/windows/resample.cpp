// No sample-rate converter on Windows: the generated data is made on Linux and shipped.
#include "platform/resample.h"

namespace falare::platform {

bool CanResample() { return false; }

bool ResampleMono(const std::vector<float>&, double, double, std::vector<float>& out,
                  std::string& error) {
  out.clear();
  error = "este sistema não converte a taxa de amostragem (os dados são gerados no Linux)";
  return false;
}

}  // namespace falare::platform
