// ryv.fx: the viewer's three ways of shading its model.
//
//   VuzozoDudizi11  per-pixel lighting with the object-space normal map
//   Gouraud         per-vertex lighting from the stream's normal, interpolated
//   Normals         the stream's normal shown as a colour
//
// Everything is lit in model space: the viewer hands over the light and the camera already
// converted into the model's own coordinates. The matrices arrive transposed, so a position
// is multiplied as a column vector from the left.

float4x4 matWVP;
float4x4 matWV;
texture normalTexture;
float4 cameraPosition;
float4 lightPosition;

sampler normalSampler = sampler_state
{
    Texture = <normalTexture>;
    MinFilter = LINEAR;
    MagFilter = LINEAR;
    MipFilter = LINEAR;
    AddressU = WRAP;
    AddressV = WRAP;
};

// The model's 56-byte tangent-frame vertex.
struct VS_INPUT
{
    float3 position : POSITION;
    float3 normal   : NORMAL;
    float3 tangent  : TEXCOORD0;
    float3 binormal : TEXCOORD1;
    float2 uv       : TEXCOORD2;
};

// Blinn-Phong on a stone-white surface: a little ambient, diffuse by N.L and a highlight
// by (N.H)^32, with H halfway between the light and the eye directions.
float3 Shade(float3 n, float3 position)
{
    const float3 surfaceColour = float3(0.85, 0.82, 0.76);
    const float3 ambientColour = float3(0.12, 0.12, 0.14);
    const float specularStrength = 0.45;
    const float specularPower = 32.0;

    float3 l = normalize(lightPosition.xyz - position);
    float3 v = normalize(cameraPosition.xyz - position);
    float3 h = normalize(l + v);
    float diffuse = saturate(dot(n, l));
    float specular = diffuse > 0.0 ? pow(saturate(dot(n, h)), specularPower) : 0.0;
    return ambientColour + surfaceColour * diffuse + specularStrength * specular;
}

// ---- normal mapping ----------------------------------------------------------------------

struct NM_VS_OUTPUT
{
    float4 position      : POSITION;
    float2 uv            : TEXCOORD0;
    float3 modelPosition : TEXCOORD1;
};

NM_VS_OUTPUT VSNormalMap(VS_INPUT input)
{
    NM_VS_OUTPUT output;
    output.position = mul(matWVP, float4(input.position, 1.0));
    output.uv = input.uv;
    output.modelPosition = input.position;
    return output;
}

float4 PSNormalMap(float2 uv : TEXCOORD0, float3 modelPosition : TEXCOORD1) : COLOR
{
    // the map stores the model-space normal as RGB = normal * 0.5 + 0.5
    float3 n = normalize(tex2D(normalSampler, uv).rgb * 2.0 - 1.0);
    return float4(Shade(n, modelPosition), 1.0);
}

// ---- Gouraud shading -----------------------------------------------------------------------

struct COLOUR_VS_OUTPUT
{
    float4 position : POSITION;
    float4 colour   : COLOR0;
};

COLOUR_VS_OUTPUT VSGouraud(VS_INPUT input)
{
    COLOUR_VS_OUTPUT output;
    output.position = mul(matWVP, float4(input.position, 1.0));
    output.colour = float4(Shade(normalize(input.normal), input.position), 1.0);
    return output;
}

float4 PSColour(float4 colour : COLOR0) : COLOR
{
    return colour;
}

// ---- normals as colours ----------------------------------------------------------------------

COLOUR_VS_OUTPUT VSNormals(VS_INPUT input)
{
    COLOUR_VS_OUTPUT output;
    output.position = mul(matWVP, float4(input.position, 1.0));
    output.colour = float4(normalize(input.normal) * 0.5 + 0.5, 1.0);
    return output;
}

// ---- techniques ------------------------------------------------------------------------------

technique VuzozoDudizi11
{
    pass P0
    {
        VertexShader = compile vs_2_0 VSNormalMap();
        PixelShader = compile ps_2_0 PSNormalMap();
    }
}

technique Gouraud
{
    pass P0
    {
        VertexShader = compile vs_2_0 VSGouraud();
        PixelShader = compile ps_2_0 PSColour();
    }
}

technique Normals
{
    pass P0
    {
        VertexShader = compile vs_2_0 VSNormals();
        PixelShader = compile ps_2_0 PSColour();
    }
}
