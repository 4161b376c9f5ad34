texture picture;
sampler2D pictureSampler = sampler_state
{
    Texture = <picture>;
    MinFilter = POINT; MagFilter = LINEAR; MipFilter = NONE;
    AddressU = CLAMP; AddressV = WRAP; AddressW = MIRROR;
};
struct VS_OUT { float4 position : POSITION; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
VS_OUT VS(float3 p : POSITION, float3 n : NORMAL, float2 uv : TEXCOORD2) { VS_OUT o; o.position = float4(p, 1); o.uv = uv; o.colour = float4(n, 1); return o; }
float4 PS(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR { return tex2D(pictureSampler, uv) * colour; }
technique T { pass P { VertexShader = compile vs_3_0 VS(); PixelShader = compile ps_3_0 PS(); FillMode = WIREFRAME; ZFunc = LESSEQUAL; } }
