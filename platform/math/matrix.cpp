// The D3DX9 matrix operations, single precision, row vectors (p' = p * M), left-handed.
#include "d3dx9_math.h"

#include <cassert>
#include <cmath>

namespace {

// Each entry is row i of a times column j of b. With row vectors, p * product(a, b) applies a
// first, then b.
D3DXMATRIX product(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

// Arguments come in reading order, row by row, so the matrices below read as written on paper.
D3DXMATRIX rows(float a11, float a12, float a13, float a14, float a21, float a22, float a23,
                float a24, float a31, float a32, float a33, float a34, float a41, float a42,
                float a43, float a44) {
    D3DXMATRIX r;
    r._11 = a11, r._12 = a12, r._13 = a13, r._14 = a14;
    r._21 = a21, r._22 = a22, r._23 = a23, r._24 = a24;
    r._31 = a31, r._32 = a32, r._33 = a33, r._34 = a34;
    r._41 = a41, r._42 = a42, r._43 = a43, r._44 = a44;
    return r;
}

D3DXVECTOR3 subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}

D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero vector stays zero rather than turning into NaNs.
D3DXVECTOR3 normalise(const D3DXVECTOR3& v) {
    float length = std::sqrt(dot(v, v));
    if (length == 0.0f) return v;
    return D3DXVECTOR3(v.x / length, v.y / length, v.z / length);
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out) {
    assert(out);
    *out = rows(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
    assert(out && m1 && m2);
    *out = product(*m1, *m2);  // computed aside, so out may be m1 or m2
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    assert(out && m);
    // Built in a temporary so that out may be the same matrix as m.
    D3DXMATRIX t;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) t.m[i][j] = m->m[j][i];
    }
    *out = t;
    return out;
}

// General inverse by cofactors: the 2 x 2 minors of the upper and lower row pairs give the
// determinant by Laplace expansion and every cofactor of the adjugate.
D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    assert(out && m);
    const float(*a)[4] = m->m;

    // minors of rows 0 and 1, and of rows 2 and 3
    float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    // Laplace expansion along the row pairs: each minor of rows 0 and 1 multiplies the
    // complementary minor of rows 2 and 3, with alternating signs.
    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (determinant) *determinant = det;
    // The determinant is written even for a singular matrix. A zero or non-finite determinant
    // returns null and leaves out untouched.
    if (det == 0.0f || !std::isfinite(det)) return nullptr;
    float k = 1.0f / det;

    // adjugate divided by the determinant
    D3DXMATRIX r;
    // Each entry is one row's three entries against three minors of the other row pair. The result
    // is the transposed cofactor matrix, which is why entry [0][1] uses row 0.
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
    *out = r;
    return out;
}

// Left-handed perspective: yScale = cot(fovy / 2), xScale = yScale / aspect, depth mapped
// to 0..1 between the near and far planes.
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn,
                                              float zf) {
    assert(out);
    // Cosine over sine gives the cotangent. With fovy of pi/2, yScale is 1, and with aspect 4/3,
    // xScale is 0.75.
    float yScale = std::cos(fovy / 2.0f) / std::sin(fovy / 2.0f);
    float xScale = yScale / aspect;
    float depth = zf / (zf - zn);
    *out = rows(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -zn * depth, 0);
    return out;
}

// Left-handed look-at: the camera's axes as columns, the eye moved to the origin.
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye,
                                      const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    assert(out && eye && at && up);
    // The view direction becomes z. If up is parallel to it, the cross product is zero and
    // normalise leaves xaxis zero.
    D3DXVECTOR3 zaxis = normalise(subtract(*at, *eye));
    D3DXVECTOR3 xaxis = normalise(cross(*up, zaxis));
    // Needs no normalising, since z and x are unit length and perpendicular. The last row dots
    // each axis with the eye, moving the eye to the origin.
    D3DXVECTOR3 yaxis = cross(zaxis, xaxis);
    *out = rows(xaxis.x, yaxis.x, zaxis.x, 0, xaxis.y, yaxis.y, zaxis.y, 0, xaxis.z, yaxis.z,
                zaxis.z, 0, -dot(xaxis, *eye), -dot(yaxis, *eye), -dot(zaxis, *eye), 1);
    return out;
}

// Roll about z, then pitch about x, then yaw about y: R = Rz(roll) * Rx(pitch) * Ry(yaw).
D3DXMATRIX* WINAPI D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch,
                                                  float roll) {
    assert(out);
    float cr = std::cos(roll), sr = std::sin(roll);
    float cp = std::cos(pitch), sp = std::sin(pitch);
    float cy = std::cos(yaw), sy = std::sin(yaw);
    D3DXMATRIX rz = rows(cr, sr, 0, 0, -sr, cr, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    D3DXMATRIX rx = rows(1, 0, 0, 0, 0, cp, sp, 0, 0, -sp, cp, 0, 0, 0, 0, 1);
    // With row vectors the leftmost factor applies first, so a point is rolled, then pitched, then
    // yawed.
    D3DXMATRIX ry = rows(cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1);
    *out = product(product(rz, rx), ry);
    return out;
}

D3DXVECTOR4* WINAPI D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m) {
    assert(out && v && m);
    const float in[4] = {v->x, v->y, v->z, v->w};  // copied, so out may be v
    float r[4];
    for (int j = 0; j < 4; ++j) {
        // Row vector times matrix: component j is v dotted with column j.
        r[j] = in[0] * m->m[0][j] + in[1] * m->m[1][j] + in[2] * m->m[2][j] + in[3] * m->m[3][j];
    }
    *out = D3DXVECTOR4(r[0], r[1], r[2], r[3]);
    return out;
}
