#pragma once

#include <QColor>

// The few named colours the panels and the floating button speak in (status
// dots, level bar, capsules), one value each across the app.
namespace StandardColors {

inline const QColor green{0x2e, 0xc5, 0x5a};
inline const QColor yellow{0xff, 0xcc, 0x00};
inline const QColor orange{0xff, 0x95, 0x00};
inline const QColor red{0xf4, 0x43, 0x3a};
inline const QColor gray{0x8e, 0x8e, 0x94};
inline const QColor blue{0x1f, 0x7c, 0xf4};

} // namespace StandardColors
