// Retention and conductivity functions of the Richards columns: the
// Brooks-Corey form with its near-saturation parabola and the Haverkamp form.
// Exports brooks_corey_props, havercamp_props, soil_head_from_moisture and
// soil_moisture_from_head.
#include "soil/soil.h"

#include <algorithm>
#include <cmath>

namespace {

// Near-saturation parabola of a Brooks-Corey node: Se = 1 - (c h)^2 above hc.
struct bc_node {
  // hb and hc are negative heads in cm; hb / h is then positive, as the powers below need. thc is
  // the water content where power law and parabola meet.
  double ths, thr, lam, hb, hc, thc;

  double sec() const { return (thc - thr) / (ths - thr); }
  // c of the parabola, 1/cm
  double parabola_c() const { return std::sqrt(1.0 - sec()) / (hb * std::pow(sec(), -1.0 / lam)); }
  // With hb = -20, lam = 0.5 and sec() = 0.8, the parabola reaches 0.8 at h = -31.25, where the
  // power law gives 0.8 too.
  double se_of_head(double h) const {
    if (h >= 0.0) return 1.0;
    if (h <= hc) return std::pow(hb / h, lam);
    const double ch = parabola_c() * h;
    return 1.0 - ch * ch;
  }
};

// The values are matched by position, and all are doubles: a changed field order in bc_node would
// still compile.
bc_node bc_at(const richards_columns &rc, int k, int j) {
  return {rc.THETAS[k][j], rc.THETAR[k][j], rc.LAM[k][j],
          rc.BP[k][j],     rc.BChc[k][j],   rc.thehac[k][j]};
}

}  // namespace

// Fills KHEAD relative to saturation (face_conductivity multiplies by KS) and WATCAP, the slope of
// water content over head, from the current PHEAD.
void brooks_corey_props(richards_columns &rc, int k, int n) {
  double *const kr = rc.KHEAD[k];
  double *const cm = rc.WATCAP[k];
  for (int j = 1; j <= n; ++j) {
    const double h = rc.PHEAD[k][j];
    const bc_node b = bc_at(rc, k, j);
    if (h > 0.0) {
      kr[j] = 1.0;
      cm[j] = 0.0;
    } else if (h <= b.hc) {
      const double x = h / b.hb;
      // Same as Se to the power 3 + 2 / lam, because Se = x^-lam here.
      kr[j] = std::pow(x, -(2.0 + 3.0 * b.lam));
      // The leading minus cancels the negative hb, so the capacity is positive.
      cm[j] = -std::pow(x, -(b.lam + 1.0)) * (b.ths - b.thr) * b.lam / b.hb;
    } else {
      const double c = b.parabola_c();
      kr[j] = std::pow(b.se_of_head(h), 3.0 + 2.0 / b.lam);
      cm[j] = c * c * (-2.0 * h) * (b.ths - b.thr);
    }
  }
  kr[0] = kr[1];
  cm[0] = cm[1];
}

void havercamp_props(richards_columns &rc, int k, int n) {
  double *const kr = rc.KHEAD[k];
  double *const cm = rc.WATCAP[k];
  for (int j = 1; j <= n; ++j) {
    const double h = rc.PHEAD[k][j];
    const double ths = rc.THETAS[k][j];
    if (h >= 0.0) {
      kr[j] = 1.0;
      cm[j] = 0.0;
      // Unlike brooks_corey_props, this also sets the water content of a saturated node.
      rc.THETA[k][j] = ths;
      continue;
    }
    const double ah = std::fabs(h);
    const double alpha = rc.ALPHA[k][j];
    const double beta = rc.BETA[k][j];
    const double a = rc.AHAV[k][j];
    // Se = 1 / (1 + x): at ah = alpha, x is 1 and the node half saturated.
    const double x = std::pow(ah / alpha, beta);
    kr[j] = a / (std::pow(ah, rc.BHAV[k][j]) + a);
    cm[j] = std::pow(ah / alpha, beta - 1.0) * (ths - rc.THETAR[k][j]) * beta / alpha /
            ((x + 1.0) * (x + 1.0));
  }
  kr[0] = kr[1];
  cm[0] = cm[1];
}

double soil_head_from_moisture(const richards_columns &rc, int k, int j, int form) {
  const double th = rc.THETA[k][j];
  const double ths = rc.THETAS[k][j];
  const double thr = rc.THETAR[k][j];
  // Water above saturation has no suction.
  const double se = std::min((th - thr) / (ths - thr), 1.0);
  if (form == 2) {
    // At residual water content the inverse has no finite head, so the node keeps its present one.
    if (!(se > 0.0)) return rc.PHEAD[k][j];
    return -rc.ALPHA[k][j] * std::pow(1.0 / se - 1.0, 1.0 / rc.BETA[k][j]);
  }
  const bc_node b = bc_at(rc, k, j);
  // Inverse of the parabola; the clamped se gives head 0 at saturation.
  if (th > b.thc)
    return std::sqrt(1.0 - se) * b.hb * std::pow(b.sec(), -1.0 / b.lam) / std::sqrt(1.0 - b.sec());
  if (se > 0.0) return b.hb / std::pow(se, 1.0 / b.lam);
  return rc.PHEAD[k][j];
}

double soil_moisture_from_head(const richards_columns &rc, int k, int j, int form) {
  const double h = rc.PHEAD[k][j];
  const double ths = rc.THETAS[k][j];
  const double thr = rc.THETAR[k][j];
  if (h >= 0.0) return ths;
  if (form == 2) {
    const double x = std::pow(std::fabs(h) / rc.ALPHA[k][j], rc.BETA[k][j]);
    return thr + (ths - thr) / (x + 1.0);
  }
  return thr + bc_at(rc, k, j).se_of_head(h) * (ths - thr);
}
