float4x4 matWVP = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float4 colour < string UIName = "Colour"; > = float4(1, 0.5, 0, 1);
bool lit = true;
int count = 3;
float scale : SCALE = 2.0f;
float4 VS(float3 p : POSITION) : POSITION { return mul(matWVP, float4(p * scale, 1)); }
float4 Red() : COLOR { return lit ? colour : colour * count; }
float4 Blue() : COLOR0 { return float4(0, 0, 1, 1); }
technique Two
{
    pass Base { VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 Red(); CullMode = NONE; ZEnable = FALSE; }
    pass Add { PixelShader = compile ps_2_0 Blue(); AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ONE; BlendOp = ADD; }
}
technique Empty { }
