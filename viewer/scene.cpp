// The turning model drawn through the effect's technique of the current render mode.
#include "viewer_state.h"

static const char* const kTechniques[3] = {"VuzozoDudizi11", "Gouraud", "Normals"};

void RenderScene() {
    // projection: 45.0 is handed over as radians, which gives a scale of 1.79259
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 45.0f, 1.0f, 3.0f, 30.0f);
    g_device->SetTransform(D3DTS_PROJECTION, &projection);

    // angle in degrees from the tick count, 21 degrees a second, never reduced to one turn
    float angle = (float)GetTickCount() * 0.03f;
    angle = angle * 0.7f;

    // fixed camera, look-at point, up direction and light
    D3DXVECTOR4 cameraPosition(10.0f, 5.0f, 10.0f, 1.0f);
    D3DXVECTOR3 eye(cameraPosition.x, cameraPosition.y, cameraPosition.z);
    D3DXVECTOR3 lookAt(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXVECTOR4 lightPosition(0.0f, 0.0f, 12.0f, 1.0f);

    // view, never set on the device
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &lookAt, &up);

    // world: the turn about the vertical axis
    D3DXMATRIX world;
    float yaw = angle * 0.017453292f;
    D3DXMatrixRotationYawPitchRoll(&world, yaw, 0.0f, 0.0f);
    g_device->SetTransform(D3DTS_WORLD, &world);

    // light and camera in model space
    D3DXMATRIX worldInverse;
    D3DXMatrixInverse(&worldInverse, NULL, &world);
    D3DXVECTOR4 lightInModel;
    D3DXVECTOR4 cameraInModel;
    D3DXVec4Transform(&lightInModel, &lightPosition, &worldInverse);
    D3DXVec4Transform(&cameraInModel, &cameraPosition, &worldInverse);

    if (g_effect == NULL) return;

    g_effect->SetVector("lightPosition", &lightInModel);
    g_effect->SetVector("cameraPosition", &cameraInModel);
    if (g_renderMode >= 0 && g_renderMode <= 2) g_effect->SetTechnique(kTechniques[g_renderMode]);

    // the effect multiplies column vectors, so both matrices go over transposed
    D3DXMATRIX worldView;
    D3DXMATRIX worldViewProjection;
    D3DXMatrixMultiply(&worldView, &world, &view);
    D3DXMatrixMultiply(&worldViewProjection, &worldView, &projection);
    D3DXMatrixTranspose(&worldViewProjection, &worldViewProjection);
    g_effect->SetMatrix("matWVP", &worldViewProjection);

    g_effect->SetTexture("normalTexture", g_normalMap);

    D3DXMatrixMultiply(&worldView, &world, &view);
    D3DXMatrixTranspose(&worldView, &worldView);
    g_effect->SetMatrix("matWV", &worldView);

    // the model once per pass; a failed Begin leaves the count at 0
    UINT passes = 0;
    g_effect->Begin(&passes, 0);
    for (UINT i = 0; i < passes; i++) {
        g_effect->Pass(i);
        g_model->Draw(g_device);
    }
    g_effect->End();
}
